// Hue, saturation, contrast and brightness of tex1 (s0).
void main() {
  float Hue = c[0].x, Saturation = c[1].x, Contrast = c[2].x, Brightness = c[3].x;
  float HueCycles = c[4].x;
  vec4 col = texture(s0, v_texcoord[0].xy);
  vec3 rgb = col.rgb;
  float mx = max(rgb.r, max(rgb.g, rgb.b));
  float mn = min(rgb.r, min(rgb.g, rgb.b));
  float L = (mx + mn) / 2.0;
  float ch = mx - mn;
  float H = 0.0, S = 0.0;
  if (ch != 0.0) {
    vec3 d = (mx - rgb) / ch;
    d = d - d.brg + vec3(2.0, 4.0, 6.0);
    d.b *= step(mx, rgb.r);
    d.r *= step(mx, rgb.g);
    d.g *= step(mx, rgb.b);
    H = fract(max(d.r, max(d.g, d.b)) / 6.0);
    S = ch / (1.0 - abs(2.0 * L - 1.0));
  }
  H = fract(H + Hue) * HueCycles;
  S = S * Saturation;
  float h = fract(H);
  vec3 hue = clamp(vec3(abs(6.0 * h - 3.0) - 1.0, 2.0 - abs(6.0 * h - 2.0),
                        2.0 - abs(6.0 * h - 4.0)), 0.0, 1.0);
  float K = (1.0 - abs(2.0 * L - 1.0)) * S;
  rgb = (hue - 0.5) * K + L;
  const float root3 = 1.7320508075688772;
  rgb = normalize(rgb) * root3 * pow(length(rgb) / root3, exp2(Contrast)) * exp2(Brightness);
  mg_color = vec4(rgb, col.a);
}
