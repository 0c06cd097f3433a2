// tex2 (s1) against itself moved by (x, y), around mid grey; s0 is not read.
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec2 offset = vec2(c[0].x, c[1].x);
  mg_color = 0.5 - texture(s1, uv) / 2.0 + texture(s1, uv + offset) / 2.0;
}
