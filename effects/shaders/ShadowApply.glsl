// src (s2) darkened where the light's depth (s1) lies in front of the position xyz (s0).
uniform mat4 view, light, proj, vp, lvp;  // view, vp and lvp are not read
uniform float power;
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 pos = texture(s0, uv) - 0.5;
  vec4 pv = pos * light * proj + 0.5;
  float s = texture(s1, vec2(1.0 - pv.x, pv.y)).z - (pos.z + 0.5);
  float shadow = s > 0.0 ? 1.0 : 0.0;
  mg_color = clamp(texture(s2, uv) * (1.0 - shadow * power), 0.0, 1.0);
}
