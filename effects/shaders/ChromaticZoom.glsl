// Each colour channel of tex1 (s0) zoomed about the centre by its own amount of tex2 (s1).
vec2 Zoomed(vec2 uv, vec4 b, float amp) {
  return vec2(0.5 + (uv.x - 0.5) / (b.r * amp + 1.0), 0.5 + (uv.y - 0.5) / (b.g * amp + 1.0));
}
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 b = texture(s1, uv);
  mg_color = vec4(texture(s0, Zoomed(uv, b, c[0].x)).r, texture(s0, Zoomed(uv, b, c[1].x)).g,
                  texture(s0, Zoomed(uv, b, c[2].x)).b, b.a);
}
