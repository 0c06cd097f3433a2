// Each colour channel of tex1 (s0) moved by its own amounts of tex2 (s1).
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 b = texture(s1, uv);
  float red = texture(s0, uv + vec2(b.r * c[0].x, b.g * c[3].x)).r;
  float green = texture(s0, uv + vec2(b.r * c[1].x, b.g * c[4].x)).g;
  float blue = texture(s0, uv + vec2(b.r * c[2].x, b.g * c[5].x)).b;
  mg_color = vec4(red, green, blue, b.a);
}
