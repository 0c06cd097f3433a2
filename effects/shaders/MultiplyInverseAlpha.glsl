// Alpha of tex (s0) masked by one minus the alpha of tex1 (s1).
void main() {
  vec2 uv = v_texcoord[0].xy;
  vec4 col = texture(s0, uv);
  mg_color = vec4(col.rgb, col.a * (1.0 - texture(s1, uv).a));
}
