// Black with the alpha of tex (s0).
void main() {
  mg_color = vec4(0.0, 0.0, 0.0, texture(s0, v_texcoord[0].xy).a);
}
