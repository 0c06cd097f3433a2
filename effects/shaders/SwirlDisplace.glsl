// tex1 (s0) zoomed about a centre that circles with tex2 (s1); only amp1 is read.
void main() {
  vec2 uv = v_texcoord[0].xy;
  float amp1 = c[0].x;
  vec4 b = texture(s1, uv);
  float j1 = 0.5 + 0.5 * sin(amp1 * b.r);
  float j2 = 0.5 + 0.5 * cos(amp1 * b.r);
  mg_color = texture(s0, vec2(j1 + (uv.x - j1) / (b.r * amp1 + 1.0),
                              j2 + (uv.y - j2) / (b.g * amp1 + 1.0)));
}
