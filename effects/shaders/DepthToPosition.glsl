// Positions from the depth texture (s0) through the inverse view and projection; tP is not read.
uniform mat4 tP, tPI, tVI;
uniform float rx, ry;
void main() {
  vec2 uv = v_texcoord[0].xy;
  float d = (1.0 - texture(s0, vec2(uv.x * rx, uv.y * ry)).r) * 32.0;
  vec3 P = vec3(1.0 - uv.x, uv.y, d) - 0.5;
  vec3 c1 = P * mat3(tVI) + 0.5;
  vec3 c2 = (c1 - 0.5) * mat3(tPI) + 0.5;
  mg_color = vec4(c2.x, c2.y, c1.z, 1.0);
}
