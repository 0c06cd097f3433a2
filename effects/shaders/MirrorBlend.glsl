// tex1 (s0) faded into its mirror images over bands of width w and height h at the edges.
void main() {
  vec2 uv = v_texcoord[0].xy;
  float w = c[0].x, h = c[1].x;
  vec4 d = texture(s0, uv);
  vec4 d1 = texture(s0, vec2(1.0 - uv.x, uv.y));
  float q = clamp(0.5 - abs(uv.x - 0.5), 0.0, w) / w / 2.0;
  vec4 d2 = d * (q + 0.5) + d1 * (0.5 - q);
  vec4 d3 = texture(s0, vec2(uv.x, 1.0 - uv.y));
  float q2 = clamp(0.5 - abs(uv.y - 0.5), 0.0, h) / h / 2.0;
  mg_color = d2 * (q2 + 0.5) + d3 * (0.5 - q2);
}
