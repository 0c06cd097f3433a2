// Each channel of tex1 (s0) through its own curve in the first row of tex2 (s1).
void main() {
  vec4 col = texture(s0, v_texcoord[0].xy);
  mg_color = vec4(texture(s1, vec2(col.r, 0.0)).r, texture(s1, vec2(col.g, 0.0)).g,
                  texture(s1, vec2(col.b, 0.0)).b, col.a);
}
