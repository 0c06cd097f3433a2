// tex1 (s0) pushed away from its blurred copy tex2 (s1) by a.
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 t0 = texture(s0, uv);
  mg_color = t0 + c[0].x * (t0 - texture(s1, uv));
}
