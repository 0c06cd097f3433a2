// Colour of tex (s0) moved towards its grey by q.
void main() {
  vec4 col = texture(s0, v_texcoord[0].xy);
  float m = (col.r + col.g + col.b) / 3.0;
  mg_color = vec4(mix(col.rgb, vec3(m), c[0].x), col.a);
}
