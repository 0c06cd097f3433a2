// Colour of tex1 (s0), alpha inverted.
void main() {
  vec4 col = texture(s0, v_texcoord[0].xy);
  mg_color = vec4(col.rgb, 1.0 - col.a);
}
