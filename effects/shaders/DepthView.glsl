// The depth texture (s0) as grey, scaled up.
void main() {
  vec2 uv = v_texcoord[0].xy;
  float d = (1.0 - texture(s0, vec2(uv.x * c[0].x, uv.y * c[1].x)).r) * 32.0;
  mg_color = vec4(d, d, d, 1.0);
}
