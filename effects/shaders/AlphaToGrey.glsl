// The alpha of tex (s0) as grey and as alpha.
void main() {
  mg_color = vec4(texture(s0, v_texcoord[0].xy).a);
}
