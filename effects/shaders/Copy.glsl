// tex1 (s0) as it is.
void main() {
  mg_color = texture(s0, v_texcoord[0].xy);
}
