// Colour of tex1 (s0), alpha a.
void main() {
  mg_color = vec4(texture(s0, v_texcoord[0].xy).rgb, c[0].x);
}
