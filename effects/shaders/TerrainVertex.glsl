// Terrain displaced by the height map (s0) and lit with the normal detail (s1).
uniform sampler2D s0, s1;  // Texture0 (height), Texture1 (normal detail)
uniform mat4 matViewProjection, matWorld, matView;
uniform vec4 vecLight, vecViewPos, vecEye, ambient, diffuse;
uniform float height;

void main() {
  vec4 p = vec4(in_position, 1.0);
  vec2 t = in_texcoord;
  vec4 n = vec4(in_normal, 0.0);
  vec4 vl = normalize(vecLight);
  vec4 vl2 = vl;
  vl.w = 0.0;
  vl = vl * matView;
  n = normalize(n + vec4(textureLod(s1, t, 0.0).rgb - 0.5, 1.0));
  vec4 nm = n;
  n = n * matView;
  p.y += textureLod(s0, t, 0.0).r * height;
  gl_Position = p * matViewProjection;
  v_texcoord[0] = vec4(t, 0.0, 1.0);
  float s = max(dot(vl, n), 0.0);
  nm = normalize(matWorld * nm);
  vec3 r = reflect(-normalize(vecViewPos), nm).xyz;
  float sp = clamp(dot(r, vl2.xyz), 0.0, 1.0);
  v_diffuse = 1.2 * pow(sp, 16.0) + diffuse * s + ambient;
}
