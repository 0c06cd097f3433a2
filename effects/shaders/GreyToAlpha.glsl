// The grey of tex (s0) becomes its alpha.
void main() {
  vec4 col = texture(s0, v_texcoord[0].xy);
  mg_color = vec4(col.rgb, (col.r + col.g + col.b) / 3.0);
}
