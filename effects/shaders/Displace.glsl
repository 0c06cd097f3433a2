// tex1 (s0) moved by red and green of tex2 (s1).
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 b = texture(s1, uv);
  mg_color = texture(s0, uv + vec2(b.r * c[0].x, b.g * c[1].x));
}
