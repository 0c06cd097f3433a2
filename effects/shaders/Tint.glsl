// tex1 (s0) times (r, g, b, a).
void main() {
  mg_color = texture(s0, v_texcoord[0].xy) * vec4(c[0].x, c[1].x, c[2].x, c[3].x);
}
