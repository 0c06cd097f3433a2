// One-sided blur of tex1 (s0): q taps towards (1.0, 0.0), the nearest weighted most.
void main() {
  vec2 uv = v_texcoord[0].xy;
  int q = i0.x;
  vec2 dstep = vec2(1.0, 0.0) * 2.0 / c[1].x;
  vec4 sum = vec4(0.0);
  // The integer register is a loop count: at most 255.
  for (int i = 0; i < min(q, 255); ++i)
    sum += float(i + 1) * texture(s0, uv + dstep * float(q - i - 1));
  mg_color = sum / float(q * (q + 1) / 2);
}
