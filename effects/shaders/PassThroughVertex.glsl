// Clip-space position and texture coordinate 0, unchanged.
void main() {
  gl_Position = vec4(in_position, 1.0);
  v_texcoord[0] = vec4(in_texcoord, 0.0, 1.0);
}
