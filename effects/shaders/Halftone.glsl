// A rotated dot screen thresholded by the luminance of iChannel0 (s0).
void main() {
  float dpi = c[0].x, tresh = c[1].x, angle = c[2].x;
  vec2 uv = v_texcoord[0].xy;
  float t = clamp(tresh + 0.6, 0.0, 1.0);
  float x = uv.x - 0.5, y = uv.y - 0.5;
  float sa = sin(angle * 3.14 / 180.0), ca = cos(angle * 3.14 / 180.0);
  float pattern = 0.5 + 0.25 * cos((x * sa + y * ca + 0.5) * dpi) +
                  0.25 * cos((x * ca - y * sa + 0.5) * dpi);
  vec3 col = texture(s0, uv).rgb;
  float lum = 0.2125 * col.r + 0.7154 * col.g + 0.0721 * col.b;
  float g = (pattern * t + lum - t) / (1.0 - t);
  mg_color = vec4(g, g, g, 1.0);
}
