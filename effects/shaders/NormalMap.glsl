// Normals from the Sobel gradients of BaseMap (s0), summed over all four channels.
void main() {
  vec2 uv = v_texcoord[0].xy;
  float o = 1.0 / c[0].x;
#define S(dx, dy) texture(s0, uv + vec2(dx, dy))
  vec4 gx = S(-o, -o) + 2.0 * S(-o, 0.0) + S(-o, o) - S(o, -o) - 2.0 * S(o, 0.0) - S(o, o);
  vec4 gy = S(-o, -o) + 2.0 * S(0.0, -o) + S(o, -o) - S(-o, o) - 2.0 * S(0.0, o) - S(o, o);
#undef S
  float sx = dot(gx, vec4(1.0)), sy = dot(gy, vec4(1.0));
  vec3 n = normalize(vec3(sx, sy, 1.0));
  mg_color = vec4(n * 0.5 + 0.5, 1.0);
}
