// tex1 (s0) plus a times tex2 (s1).
void main() {
  vec2 uv = v_texcoord[0].xy;
  mg_color = texture(s0, uv) + c[0].x * texture(s1, uv);
}
