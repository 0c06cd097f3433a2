// tex1 (s0) inverted, alpha included.
void main() {
  mg_color = 1.0 - texture(s0, v_texcoord[0].xy);
}
