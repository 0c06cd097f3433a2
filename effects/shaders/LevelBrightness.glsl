// tex (s0) scaled by level and lifted by br.
void main() {
  mg_color = clamp(texture(s0, v_texcoord[0].xy) * c[0].x + c[1].x, 0.0, 1.0);
}
