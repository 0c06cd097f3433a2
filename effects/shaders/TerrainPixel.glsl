// The lit vertex colour times Texture0 (s0).
void main() {
  mg_color = v_diffuse * texture(s0, v_texcoord[0].xy);
}
