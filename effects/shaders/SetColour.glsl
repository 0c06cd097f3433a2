// Colour (r, g, b) with the alpha of tex1 (s0).
void main() {
  mg_color = vec4(c[0].x, c[1].x, c[2].x, texture(s0, v_texcoord[0].xy).a);
}
