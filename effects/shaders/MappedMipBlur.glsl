// The mip blur with its level taken per pixel from the brightest channel of s1.
void main() {
  float R = c[0].x, Width = c[1].x, bp = c[2].x, sc = c[3].x, noise = c[4].x, pt = c[5].x;
  float amp = c[6].x, phase = c[7].x, q = c[8].x;
  vec2 uv = v_texcoord[0].xy;
  float rn = fract(sin(pt + 2.0 * (12.9898 * uv.x + 78.233 * uv.y)) * 43758.5453);
  vec3 map = texture(s1, uv).rgb;
  float m = max(map.r, max(map.g, map.b));
  m = mix(m, cos(clamp(m * q + phase, 0.0, 1.0) * 2.0 * 3.14) / 2.0 + 0.5, amp);
  float lod = 1.0 + m * Width * mix(1.0, rn, noise);
  float off = (1.0 / R) * exp2(lod) * clamp(lod - 1.0, 0.0, 1.0);
  vec4 sum = vec4(bp);
  sum += textureLod(s0, uv, lod);
  sum += textureLod(s0, uv + vec2(1.0, 1.0) * off, lod);
  sum += textureLod(s0, uv + vec2(1.0, -1.0) * off, lod);
  sum += textureLod(s0, uv + vec2(-1.0, -1.0) * off, lod);
  sum += textureLod(s0, uv + vec2(-1.0, 1.0) * off, lod);
  float far = 1.6 * off;
  sum += textureLod(s0, uv + vec2(0.0, 1.0) * far, lod);
  sum += textureLod(s0, uv + vec2(0.0, -1.0) * far, lod);
  sum += textureLod(s0, uv + vec2(-1.0, 0.0) * far, lod);
  sum += textureLod(s0, uv + vec2(1.0, 0.0) * far, lod);
  mg_color = clamp(sum * sc / 9.0, 0.0, 1.0);
}
