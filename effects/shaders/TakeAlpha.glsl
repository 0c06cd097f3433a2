// Colour of tex (s0), alpha of tex1 (s1).
void main() {
  vec2 uv = v_texcoord[0].xy;
  mg_color = vec4(texture(s0, uv).rgb, texture(s1, uv).a);
}
