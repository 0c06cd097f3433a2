// Eight octaves of value noise; reads no texture.
float Hash(float n) {
  return fract(sin(2.0 * (12.9898 + 78.233) * n) * 43758.5453 - fract(sin(n) * 43758.5453));
}
float Noise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float n = i.x + 57.0 * i.y + 113.0 * i.z;
  return mix(mix(mix(Hash(n), Hash(n + 1.0), f.x),
                 mix(Hash(n + 57.0), Hash(n + 58.0), f.x), f.y),
             mix(mix(Hash(n + 113.0), Hash(n + 114.0), f.x),
                 mix(Hash(n + 170.0), Hash(n + 171.0), f.x), f.y), f.z);
}
float Fbm(vec3 p) {
  const float weight[8] = float[8](0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125,
                                   0.00390625);
  const float scale[7] = float[7](2.02, 2.03, 2.01, 2.00, 1.99, 1.98, 1.97);
  float sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    sum += weight[i] * Noise(p);
    if (i < 7) p *= scale[i];
  }
  return sum;
}
void main() {
  float x = c[0].x, y = c[1].x, zm = c[2].x;
  vec2 uv = v_texcoord[0].xy;
  vec2 xy = (uv - 0.5) * zm;
  float cloud = Fbm(vec3(xy.x - x, xy.y + y, 1.0));
  mg_color = vec4(cloud, cloud, cloud, 1.0);
}
