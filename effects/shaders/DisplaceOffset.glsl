// tex1 (s0) moved by tex2 (s1), read at (ox, oy) away and centred on zero.
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 b = texture(s1, uv + vec2(c[2].x, c[3].x)) - 0.5;
  mg_color = texture(s0, uv + vec2(b.r * c[0].x, b.g * c[1].x));
}
