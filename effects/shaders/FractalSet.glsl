// An escape-time set; reads no texture.
void main() {
  float a = c[0].x, b = c[1].x, cc = c[2].x, z = c[3].x, st = c[4].x, f = c[5].x, f2 = c[6].x;
  vec2 uv = v_texcoord[0].xy;
  float x = (uv.x - 0.5) * z, y = (uv.y - 0.5) * z;
  float r = 1.0, k = cc;
  // A dynamic loop of this shader model runs at most 255 times.
  for (int n = 0; n < 255 && k > 0.0 && r < 4.0; ++n) {
    float x2 = x * x, y2 = y * y, xy = x * y;
    x = x2 - y2 + a;
    y = st * xy + b;
    float e = y - y2;
    float w = (r + k) * length(vec2(e, e)) * 0.01;
    float q = r + k + abs(w);
    x2 = x2 + f2 * (x * sin(w) + y * cos(q));
    y2 = y2 + f2 * (x * cos(w) - y * sin(q));
    r = x2 + y2;
    k = k - 1.0;
  }
  float j = 1.0 - mix(k, 4.0 * k / r, f) / cc;
  mg_color = vec4(j);
}
