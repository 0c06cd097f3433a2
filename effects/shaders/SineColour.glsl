// Each channel of tex1 (s0) through a sine; the alpha is scaled by r.
void main() {
  float r = c[0].x, g = c[1].x, b = c[2].x, a = c[3].x;
  vec4 col = texture(s0, v_texcoord[0].xy);
  mg_color = vec4(sin(col.r * r), sin(col.g * g), sin(col.b * b), r * sin(col.a * a));
}
