# Sources of the GL device backend and its tests, relative to the repository
# root. The GL sources need SDL2 and epoxy.
set(MG_GPU_GL_SOURCES
  platform/gpu/gl_context.cpp
  platform/gpu/gl_backend.cpp
  platform/gpu/gl_translate.cpp
  platform/gpu/gl_resources.cpp
  platform/gpu/gl_draw.cpp
  platform/gpu/gl_programs.cpp
  platform/gpu/ff_key.cpp
  platform/gpu/ff_shader.cpp
)
# gpu_device_test needs a GL context (label gpu); gl_translate_test does not
# (label unit). gpu_device_test includes tests/support/gpu_fixture.h by its
# path from the repository root.
set(MG_GPU_TEST_SOURCES
  tests/platform/gpu_device_test.cpp
  tests/platform/gpu_draw_test.cpp
  tests/platform/gpu_program_test.cpp
  tests/platform/d3d9_fog_lighting_test.cpp
  tests/platform/d3d9_stages_test.cpp
  tests/platform/d3d9_raster_test.cpp
  tests/platform/gpu_state_test.cpp
  tests/platform/gl_translate_test.cpp
)
