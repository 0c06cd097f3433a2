// The shader library on headless GL: every program compiles and links, a
// broken one is shown with its name and the driver's log, and each pixel
// program, drawn through a full-screen pass with the half-texel offsets,
// computes its formula (evaluated here in C++ on the same texels).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "effects/shader_library.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

// --- the CPU side: colours and a sampler with the device's rules -----------

struct V4 {
  float r = 0, g = 0, b = 0, a = 0;
  float& operator[](int i) { return (&r)[i]; }
  float operator[](int i) const { return (&r)[i]; }
};
V4 operator+(V4 x, V4 y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
V4 operator-(V4 x, V4 y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
V4 operator*(V4 x, V4 y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
V4 operator*(V4 x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
V4 operator*(float s, V4 x) { return x * s; }
V4 operator/(V4 x, float s) { return {x.r / s, x.g / s, x.b / s, x.a / s}; }
V4 operator+(V4 x, float s) { return {x.r + s, x.g + s, x.b + s, x.a + s}; }
V4 operator-(float s, V4 x) { return {s - x.r, s - x.g, s - x.b, s - x.a}; }
V4 Splat(float s) { return {s, s, s, s}; }
V4 Sat(V4 x) {
  for (int i = 0; i < 4; ++i) x[i] = std::clamp(x[i], 0.0f, 1.0f);
  return x;
}
float Frac(float x) { return x - std::floor(x); }
float Lerp(float x, float y, float t) { return x + (y - x) * t; }

V4 FromArgb(uint32_t argb) {
  return {float(argb >> 16 & 0xFF) / 255, float(argb >> 8 & 0xFF) / 255,
          float(argb & 0xFF) / 255, float(argb >> 24) / 255};
}

// A texture with its sampler state: levels of A8R8G8B8 texels, top row first.
struct CpuTexture {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint32_t>> levels;
  uint32_t filter = D3DTEXF_POINT;     // min and mag
  uint32_t mip = D3DTEXF_NONE;
  uint32_t address = D3DTADDRESS_WRAP;  // u and v

  uint32_t level_width(size_t l) const { return std::max(1u, width >> l); }
  uint32_t level_height(size_t l) const { return std::max(1u, height >> l); }

  static int Address(int i, int size, uint32_t mode) {
    switch (mode) {
      case D3DTADDRESS_CLAMP: return std::clamp(i, 0, size - 1);
      case D3DTADDRESS_MIRROR: {
        const int period = ((i % (2 * size)) + 2 * size) % (2 * size);
        return period < size ? period : 2 * size - 1 - period;
      }
      default: return ((i % size) + size) % size;
    }
  }
  V4 Texel(size_t l, int x, int y) const {
    const int w = int(level_width(l)), h = int(level_height(l));
    return FromArgb(levels[l][size_t(Address(y, h, address)) * size_t(w) +
                              size_t(Address(x, w, address))]);
  }
  V4 SampleLevel(size_t l, float u, float v) const {
    const float w = float(level_width(l)), h = float(level_height(l));
    if (filter == D3DTEXF_POINT)
      return Texel(l, int(std::floor(u * w)), int(std::floor(v * h)));
    const float x = u * w - 0.5f, y = v * h - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const V4 top = Texel(l, x0, y0) * (1 - fx) + Texel(l, x0 + 1, y0) * fx;
    const V4 bottom = Texel(l, x0, y0 + 1) * (1 - fx) + Texel(l, x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }
  V4 operator()(float u, float v) const { return SampleLevel(0, u, v); }
  // An explicit level of detail, blended between levels (linear mip filter).
  V4 Lod(float u, float v, float lod) const {
    const float top = float(levels.size() - 1);
    lod = std::clamp(lod, 0.0f, top);
    const size_t l0 = size_t(std::floor(lod));
    const float f = lod - float(l0);
    if (f == 0 || l0 + 1 >= levels.size()) return SampleLevel(l0, u, v);
    return SampleLevel(l0, u, v) * (1 - f) + SampleLevel(l0 + 1, u, v) * f;
  }
};

// Texels from a seed: a small generator, so every case has its own picture.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

CpuTexture Random(uint32_t width, uint32_t height, uint32_t seed, uint32_t levels = 1) {
  CpuTexture t{width, height, {}};
  for (uint32_t l = 0; l < levels; ++l) {
    std::vector<uint32_t> texels(size_t(t.level_width(l)) * t.level_height(l));
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = Hash(seed * 7919 + l * 104729 + uint32_t(i));
    t.levels.push_back(std::move(texels));
  }
  return t;
}

// Gentle ramps in every channel, for programs that sample between texels.
CpuTexture Ramps(uint32_t width, uint32_t height) {
  CpuTexture t{width, height, {std::vector<uint32_t>(size_t(width) * height)}};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t r = 40 + x * 160 / width, g = 30 + y * 180 / height;
      const uint32_t b = 60 + (x + y) * 100 / (width + height), a = 255 - x * 8 - y * 4;
      t.levels[0][size_t(y) * width + x] = a << 24 | r << 16 | g << 8 | b;
    }
  t.filter = D3DTEXF_LINEAR;
  return t;
}

CpuTexture Flat(uint32_t width, uint32_t height, uint32_t argb) {
  return {width, height, {std::vector<uint32_t>(size_t(width) * height, argb)}};
}

CpuTexture Texels(uint32_t width, uint32_t height, std::vector<uint32_t> texels) {
  return {width, height, {std::move(texels)}};
}

CpuTexture With(CpuTexture t, uint32_t filter, uint32_t address, uint32_t mip = D3DTEXF_NONE) {
  t.filter = filter;
  t.address = address;
  t.mip = mip;
  return t;
}

// What a formula sees.
struct Env {
  std::array<const CpuTexture*, 3> t{};
  std::vector<float> c;
  int q = 0;
  const CpuTexture& T0() const { return *t[0]; }
  const CpuTexture& T1() const { return *t[1]; }
  const CpuTexture& T2() const { return *t[2]; }
  float C(size_t i) const { return i < c.size() ? c[i] : 0.0f; }
  std::vector<std::pair<std::string, std::vector<float>>> named;
  const std::vector<float>& Named(const std::string& name) const {
    for (const auto& [n, values] : named)
      if (n == name) return values;
    static const std::vector<float> kNone(16, 0.0f);
    return kNone;
  }
};

using Formula = std::function<V4(const Env&, float u, float v)>;

struct Case {
  std::string what;
  int program;
  std::vector<CpuTexture> textures;  // on s0, s1, s2
  std::vector<float> c;              // float registers from c0, in x
  Formula formula;
  int q = 0;  // integer register 0
  std::vector<std::pair<std::string, std::vector<float>>> named = {};
  uint32_t width = 8, height = 8;
  // In 8-bit steps: the target rounds to the nearest step. Sampling
  // between texels gets one step more (below).
  float tolerance = 0.6f;
};

// Row vector times the upper-left n x n of a row-major 4 x 4.
std::array<float, 4> Mul(const std::array<float, 4>& v, const std::vector<float>& m, int n) {
  std::array<float, 4> r{};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) r[size_t(j)] += v[size_t(i)] * m[size_t(i * 4 + j)];
  return r;
}

// --- the fixture: a render context on GL, a target, the pass quad ---------

class ShaderLibraryGpuTest : public RenderGpuTest {
 protected:
  void SetUp() override {
    RenderGpuTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    Device& d = RenderDevice();
    quad_ = d.CreateVertexBuffer(4 * sizeof(Vertex));
    ASSERT_NE(quad_, nullptr);
    d.SetFVF(kMeshVertexFvf);
    d.SetRenderState(D3DRS_ZENABLE, 0);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRS_LIGHTING, 0);
  }
  void TearDown() override {
    if (context_) {
      RenderDevice().SetVertexShader(nullptr);
      RenderDevice().SetPixelShader(nullptr);
    }
    RenderGpuTest::TearDown();
  }

  Surface UseTarget(uint32_t width, uint32_t height) {
    Texture* texture = RenderDevice().CreateTexture(
        {.width = width, .height = height, .levels = 1, .render_target = true});
    EXPECT_NE(texture, nullptr);
    const Surface target{texture, 0};
    EXPECT_EQ(RenderDevice().SetRenderTarget(0, target), Result::Ok);
    return target;
  }

  // The full-screen quad of a pass into the whole current target: texture
  // coordinates run from half a texel in, so each pixel samples its own
  // texel's centre.
  void Pass(uint32_t width, uint32_t height, uint32_t color = 0xFFFFFFFF) {
    const float hu = float(0.5 / width), hv = float(0.5 / height);
    const Vertex quad[4] = {{-1, 1, 0, 0, 0, 0, color, hu, hv},
                            {1, 1, 0, 0, 0, 0, color, 1 + hu, hv},
                            {1, -1, 0, 0, 0, 0, color, 1 + hu, 1 + hv},
                            {-1, -1, 0, 0, 0, 0, color, hu, 1 + hv}};
    Device& d = RenderDevice();
    ASSERT_EQ(d.WriteBuffer(quad_, 0, quad, sizeof quad), Result::Ok);
    ASSERT_EQ(d.SetStreamSource(0, quad_, 0, sizeof(Vertex)), Result::Ok);
    ASSERT_EQ(d.BeginScene(), Result::Ok);
    EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), Result::Ok);
    ASSERT_EQ(d.EndScene(), Result::Ok);
  }

  Texture* Upload(const CpuTexture& t) {
    Texture* texture = RenderDevice().CreateTexture(
        {.width = t.width, .height = t.height, .levels = uint32_t(t.levels.size())});
    EXPECT_NE(texture, nullptr);
    for (uint32_t l = 0; l < t.levels.size(); ++l)
      EXPECT_EQ(RenderDevice().WriteTextureLevel(texture, l, t.levels[l].data(), t.level_width(l)),
                Result::Ok);
    return texture;
  }
  void Bind(uint32_t stage, const CpuTexture& t) {
    Device& d = RenderDevice();
    d.SetTexture(stage, Upload(t));
    d.SetSamplerState(stage, D3DSAMP_MINFILTER, t.filter);
    d.SetSamplerState(stage, D3DSAMP_MAGFILTER, t.filter);
    d.SetSamplerState(stage, D3DSAMP_MIPFILTER, t.mip);
    d.SetSamplerState(stage, D3DSAMP_ADDRESSU, t.address);
    d.SetSamplerState(stage, D3DSAMP_ADDRESSV, t.address);
  }

  // Runs one case and compares every pixel with its formula.
  void Check(const Case& k) {
    SCOPED_TRACE(std::string(ShaderTable()[size_t(k.program)].name) + ": " + k.what);
    Device& d = RenderDevice();
    Program* program = ShaderLibrary()[k.program];
    ASSERT_NE(program, nullptr);
    const Surface target = UseTarget(k.width, k.height);
    Env env;
    for (uint32_t s = 0; s < 3; ++s) {
      d.SetTexture(s, nullptr);
      if (s < k.textures.size()) {
        Bind(s, k.textures[s]);
        env.t[s] = &k.textures[s];
      }
    }
    // Only x of each register is a parameter: the rest is noise the
    // programs must not read.
    for (size_t i = 0; i < k.c.size(); ++i) {
      const float reg[4] = {k.c[i], 7.5f, -3.25f, 11.0f};
      ASSERT_EQ(d.SetPixelShaderConstantF(uint32_t(i), reg, 1), Result::Ok);
    }
    const int32_t ints[4] = {k.q, 3, 5, 7};
    ASSERT_EQ(d.SetPixelShaderConstantI(0, ints, 1), Result::Ok);
    for (const auto& [name, values] : k.named)
      ASSERT_EQ(d.SetNamedConstant(program, name, values.data(), uint32_t(values.size())),
                Result::Ok);
    env.c = k.c;
    env.q = k.q;
    env.named = k.named;

    // Program 1 takes the vertex colour: it runs behind the fixed-function
    // vertex stage, which passes the colour on.
    const bool vertex_colour = k.program == kTerrainPixel;
    d.SetVertexShader(vertex_colour ? nullptr : ShaderLibrary()[kPassThroughVertex]);
    d.SetPixelShader(program);
    d.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    Pass(k.width, k.height, 0xFF4080C0);
    d.SetVertexShader(nullptr);
    d.SetPixelShader(nullptr);

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(d.ReadSurface(target, rgba));
    int failures = 0;
    for (uint32_t y = 0; y < k.height; ++y)
      for (uint32_t x = 0; x < k.width; ++x) {
        const float u = (float(x) + 0.5f) / float(k.width);
        const float v = (float(y) + 0.5f) / float(k.height);
        V4 want = k.formula(env, u, v);
        if (vertex_colour) want = want * FromArgb(0xFF4080C0);
        for (int ch = 0; ch < 4; ++ch) {
          const float expected = std::clamp(want[ch], 0.0f, 1.0f) * 255.0f;
          const float got = rgba[(size_t(y) * k.width + x) * 4 + size_t(ch)];
          if (!(std::fabs(got - expected) <= k.tolerance) && failures++ < 6)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << "rgba"[ch]
                          << ": got " << got << ", want " << expected << " (" << want[ch]
                          << ")";
        }
      }
    EXPECT_EQ(failures, 0);
  }

  Buffer* quad_ = nullptr;
};

// --- compiling, linking and the error box --------------------------------

TEST_F(ShaderLibraryGpuTest, EveryProgramCompilesAndLinksBehindThePassThroughVertexProgram) {
  EXPECT_TRUE(sink_.messages.empty()) << sink_.messages.front().text;
  for (const ShaderInfo& info : ShaderTable())
    EXPECT_NE(ShaderLibrary()[info.number], nullptr) << info.name;
  UseTarget(4, 4);
  auto& gl = *dynamic_cast<GlBackend*>(RenderDevice().backend());
  const size_t linked = gl.program_count();
  int pixel_programs = 0;
  for (const ShaderInfo& info : ShaderTable()) {
    if (info.stage != ProgramStage::Pixel) continue;
    ++pixel_programs;
    RenderDevice().SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
    RenderDevice().SetPixelShader(ShaderLibrary()[info.number]);
    Pass(4, 4);
  }
  // The terrain pair links too.
  RenderDevice().SetVertexShader(ShaderLibrary()[kTerrainVertex]);
  RenderDevice().SetPixelShader(ShaderLibrary()[kTerrainPixel]);
  Pass(4, 4);
  EXPECT_EQ(pixel_programs, 41);
  EXPECT_EQ(gl.program_count(), linked + 42);
  EXPECT_TRUE(sink_.messages.empty()) << sink_.messages.front().text;
}

TEST_F(ShaderLibraryGpuTest, ABrokenProgramIsShownWithItsNameAndTheDriversLog) {
  std::vector<ShaderInfo> table(ShaderTable().begin(), ShaderTable().end());
  table[kTint].source = "void main() { mg_color = no_such_colour; }";
  // Compiles on its own side, but the terrain vertex program's `height` is
  // a float: the pairing fails at its first draw.
  table[kTerrainPixel].source = "uniform vec3 height;\nvoid main() { mg_color = vec4(height, 1.0); }";
  CreateShaderLibrary(RenderDevice(), table);
  ASSERT_EQ(sink_.messages.size(), 1u);
  const Message& box = sink_.messages[0];
  EXPECT_EQ(box.text.rfind("Tint: ", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("no_such_colour"), std::string::npos) << box.text;
  EXPECT_EQ(box.caption, "shader");
  EXPECT_EQ(box.style, BoxStyle::IconError);
  EXPECT_EQ(ShaderLibrary()[kTint], nullptr);
  EXPECT_NE(ShaderLibrary()[kCopy], nullptr);

  UseTarget(4, 4);
  RenderDevice().SetVertexShader(ShaderLibrary()[kTerrainVertex]);
  RenderDevice().SetPixelShader(ShaderLibrary()[kTerrainPixel]);
  Pass(4, 4);
  ASSERT_EQ(sink_.messages.size(), 2u);
  EXPECT_EQ(sink_.messages[1].text.rfind("TerrainVertex + TerrainPixel: ", 0), 0u)
      << sink_.messages[1].text;
  EXPECT_GT(sink_.messages[1].text.size(), std::string("TerrainVertex + TerrainPixel: ").size());
}


// --- every pixel program against its formula -----------------------------

// A texel list with each branch of the colour conversions: red, green and
// blue the largest, ties, greys, dark and light colours.
CpuTexture HslColours() {
  return Texels(4, 4, {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0xFF808080, 0x40C03020, 0xFF20C040,
                       0xFF3050E0, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFF0E0D0, 0xFF102030,
                       0xFFFFFFFF, 0xFF010101, 0xFF996633, 0xFF663399});
}

V4 Hsl(const Env& e, float u, float v) {
  const V4 col = e.T0()(u, v);
  const float mx = std::max({col.r, col.g, col.b}), mn = std::min({col.r, col.g, col.b});
  const float L = (mx + mn) / 2, ch = mx - mn;
  float H = 0, S = 0;
  if (ch != 0) {
    float dr = (mx - col.r) / ch, dg = (mx - col.g) / ch, db = (mx - col.b) / ch;
    const float nr = dr - db + 2, ng = dg - dr + 4, nb = db - dg + 6;
    db = (col.r >= mx ? 1.0f : 0.0f) * nb;
    dr = (col.g >= mx ? 1.0f : 0.0f) * nr;
    dg = (col.b >= mx ? 1.0f : 0.0f) * ng;
    H = Frac(std::max({dr, dg, db}) / 6);
    S = ch / (1 - std::fabs(2 * L - 1));
  }
  H = Frac(H + e.C(0)) * e.C(4);
  S = S * e.C(1);
  const float h = Frac(H);
  const float hue[3] = {std::clamp(std::fabs(6 * h - 3) - 1, 0.0f, 1.0f),
                        std::clamp(2 - std::fabs(6 * h - 2), 0.0f, 1.0f),
                        std::clamp(2 - std::fabs(6 * h - 4), 0.0f, 1.0f)};
  const float K = (1 - std::fabs(2 * L - 1)) * S;
  float rgb[3], length = 0;
  for (int i = 0; i < 3; ++i) {
    rgb[i] = (hue[i] - 0.5f) * K + L;
    length += rgb[i] * rgb[i];
  }
  length = std::sqrt(length);
  const float root3 = std::sqrt(3.0f);
  const float scale = root3 * std::pow(length / root3, std::exp2(e.C(2))) * std::exp2(e.C(3));
  return {rgb[0] / length * scale, rgb[1] / length * scale, rgb[2] / length * scale, col.a};
}

V4 Fractal(const Env& e, float u, float v) {
  const float a = e.C(0), b = e.C(1), c = e.C(2), z = e.C(3), st = e.C(4), f = e.C(5),
              f2 = e.C(6);
  float x = (u - 0.5f) * z, y = (v - 0.5f) * z, r = 1, k = c;
  for (int n = 0; n < 255 && k > 0 && r < 4; ++n) {
    float x2 = x * x, y2 = y * y;
    const float xy = x * y;
    x = x2 - y2 + a;
    y = st * xy + b;
    const float e2 = y - y2;
    const float w = (r + k) * std::sqrt(2 * e2 * e2) * 0.01f;
    const float q = r + k + std::fabs(w);
    x2 = x2 + f2 * (x * std::sin(w) + y * std::cos(q));
    y2 = y2 + f2 * (x * std::cos(w) - y * std::sin(q));
    r = x2 + y2;
    k = k - 1;
  }
  return Splat(1 - Lerp(k, 4 * k / r, f) / c);
}

V4 Blur(const Env& e, float u, float v, float du, float dv) {
  V4 sum;
  const float px = e.C(1);
  for (int i = 0; i < e.q; ++i) {
    const float o = float(e.q - i - 1) * 2 / px;
    sum = sum + float(i + 1) * e.T0()(u + du * o, v + dv * o);
  }
  return sum / float(e.q * (e.q + 1) / 2);
}

float MipNoise(float u, float v, float pt) {
  return Frac(std::sin(pt + 2 * (12.9898f * u + 78.233f * v)) * 43758.5453f);
}

V4 MipTaps(const Env& e, float u, float v, float lod) {
  const float off = (1 / e.C(0)) * std::exp2(lod) * std::clamp(lod - 1, 0.0f, 1.0f);
  const float taps[9][2] = {{0, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1},
                            {0, 1.6f}, {0, -1.6f}, {-1.6f, 0}, {1.6f, 0}};
  V4 sum = Splat(e.C(2));
  for (const auto& t : taps) sum = sum + e.T0().Lod(u + t[0] * off, v + t[1] * off, lod);
  return Sat(sum * e.C(3) / 9);
}

V4 Mapped(const Env& e, float u, float v) {
  const V4 map = e.T1()(u, v);
  float m = std::max({map.r, map.g, map.b});
  const float amp = e.C(6), phase = e.C(7), q = e.C(8);
  m = Lerp(m, std::cos(std::clamp(m * q + phase, 0.0f, 1.0f) * 2 * 3.14f) / 2 + 0.5f, amp);
  const float lod = 1 + m * e.C(1) * Lerp(1, MipNoise(u, v, e.C(5)), e.C(4));
  return MipTaps(e, u, v, lod);
}

V4 Sobel(const Env& e, float u, float v) {
  const float o = 1 / e.C(0);
  auto s = [&](float dx, float dy) { return e.T0()(u + dx, v + dy); };
  const V4 gx = s(-o, -o) + 2 * s(-o, 0) + s(-o, o) - s(o, -o) - 2 * s(o, 0) - s(o, o);
  const V4 gy = s(-o, -o) + 2 * s(0, -o) + s(o, -o) - s(-o, o) - 2 * s(0, o) - s(o, o);
  const float sx = gx.r + gx.g + gx.b + gx.a, sy = gy.r + gy.g + gy.b + gy.a;
  const float n = std::sqrt(sx * sx + sy * sy + 1);
  return {sx / n * 0.5f + 0.5f, sy / n * 0.5f + 0.5f, 1 / n * 0.5f + 0.5f, 1};
}

V4 Halftone(const Env& e, float u, float v) {
  const float dpi = e.C(0), angle = e.C(2);
  const float t = std::clamp(e.C(1) + 0.6f, 0.0f, 1.0f);
  const float x = u - 0.5f, y = v - 0.5f;
  const float sa = std::sin(angle * 3.14f / 180), ca = std::cos(angle * 3.14f / 180);
  const float pattern = 0.5f + 0.25f * std::cos((x * sa + y * ca + 0.5f) * dpi) +
                        0.25f * std::cos((x * ca - y * sa + 0.5f) * dpi);
  const V4 col = e.T0()(u, v);
  const float lum = 0.2125f * col.r + 0.7154f * col.g + 0.0721f * col.b;
  const float g = (pattern * t + lum - t) / (1 - t);
  return {g, g, g, 1};
}

V4 DepthToPosition(const Env& e, float u, float v) {
  const float rx = e.Named("rx")[0], ry = e.Named("ry")[0];
  const float d = (1 - e.T0()(u * rx, v * ry).r) * 32;
  const std::array<float, 4> P{1 - u - 0.5f, v - 0.5f, d - 0.5f, 0};
  std::array<float, 4> c1 = Mul(P, e.Named("tVI"), 3);
  for (float& x : c1) x += 0.5f;
  const std::array<float, 4> centred{c1[0] - 0.5f, c1[1] - 0.5f, c1[2] - 0.5f, 0};
  const std::array<float, 4> c2 = Mul(centred, e.Named("tPI"), 3);
  return {c2[0] + 0.5f, c2[1] + 0.5f, c1[2], 1};
}

V4 ShadowApply(const Env& e, float u, float v) {
  const V4 p = e.T0()(u, v) - Splat(0.5f);
  const std::array<float, 4> pos{p.r, p.g, p.b, p.a};
  std::array<float, 4> pv = Mul(Mul(pos, e.Named("light"), 4), e.Named("proj"), 4);
  for (float& x : pv) x += 0.5f;
  const float s = e.T1()(1 - pv[0], pv[1]).b - (pos[2] + 0.5f);
  const float shadow = s > 0 ? 1.0f : 0.0f;
  return Sat(e.T2()(u, v) * (1 - shadow * e.Named("power")[0]));
}

V4 Mirror(const Env& e, float u, float v) {
  const float w = e.C(0), h = e.C(1);
  const V4 d = e.T0()(u, v), d1 = e.T0()(1 - u, v), d3 = e.T0()(u, 1 - v);
  const float q = std::clamp(0.5f - std::fabs(u - 0.5f), 0.0f, w) / w / 2;
  const V4 d2 = d * (q + 0.5f) + d1 * (0.5f - q);
  const float q2 = std::clamp(0.5f - std::fabs(v - 0.5f), 0.0f, h) / h / 2;
  return d2 * (q2 + 0.5f) + d3 * (0.5f - q2);
}

float CloudHash(float n) {
  return Frac(std::sin(2 * (12.9898f + 78.233f) * n) * 43758.5453f -
              Frac(std::sin(n) * 43758.5453f));
}

float CloudNoise(float px, float py, float pz) {
  const float ix = std::floor(px), iy = std::floor(py), iz = std::floor(pz);
  auto smooth = [](float f) { return f * f * (3 - 2 * f); };
  const float fx = smooth(px - ix), fy = smooth(py - iy), fz = smooth(pz - iz);
  const float n = ix + 57 * iy + 113 * iz;
  auto h = [&](float o) { return CloudHash(n + o); };
  return Lerp(Lerp(Lerp(h(0), h(1), fx), Lerp(h(57), h(58), fx), fy),
              Lerp(Lerp(h(113), h(114), fx), Lerp(h(170), h(171), fx), fy), fz);
}

V4 Clouds(const Env& e, float u, float v) {
  const float scale[7] = {2.02f, 2.03f, 2.01f, 2.00f, 1.99f, 1.98f, 1.97f};
  float px = (u - 0.5f) * e.C(2) - e.C(0), py = (v - 0.5f) * e.C(2) + e.C(1), pz = 1;
  float sum = 0, weight = 0.5f;
  for (int i = 0; i < 8; ++i, weight /= 2) {
    sum += weight * CloudNoise(px, py, pz);
    if (i < 7) px *= scale[i], py *= scale[i], pz *= scale[i];
  }
  return {sum, sum, sum, 1};
}

std::vector<float> Matrix(std::initializer_list<float> m) { return std::vector<float>(m); }

std::vector<Case> Cases() {
  const CpuTexture a = Random(8, 8, 1), b = Random(8, 8, 2), ramps = Ramps(8, 8);
  const CpuTexture linear = With(Random(8, 8, 3), D3DTEXF_LINEAR, D3DTADDRESS_WRAP);
  const CpuTexture clamped = With(Ramps(8, 8), D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
  std::vector<Case> cases;
  auto add = [&](Case c) { cases.push_back(std::move(c)); };

  // The plain colour and alpha programs.
  add({"vertex colour times the texture", kTerrainPixel, {a}, {},
       [](const Env& e, float u, float v) { return e.T0()(u, v); }});
  add({"each texel", kCopy, {a}, {}, [](const Env& e, float u, float v) { return e.T0()(u, v); }});
  add({"all four channels", kInvert, {a}, {},
       [](const Env& e, float u, float v) { return 1.0f - e.T0()(u, v); }});
  add({"alpha only", kInvertAlpha, {a}, {}, [](const Env& e, float u, float v) {
         V4 t = e.T0()(u, v);
         t.a = 1 - t.a;
         return t;
       }});
  add({"black keeps alpha", kBlackColour, {a}, {},
       [](const Env& e, float u, float v) { return V4{0, 0, 0, e.T0()(u, v).a}; }});
  add({"white keeps alpha", kWhiteColour, {a}, {},
       [](const Env& e, float u, float v) { return V4{1, 1, 1, e.T0()(u, v).a}; }});
  add({"constant colour keeps alpha", kSetColour, {a}, {0.2f, 0.6f, 0.9f},
       [](const Env& e, float u, float v) { return V4{e.C(0), e.C(1), e.C(2), e.T0()(u, v).a}; }});
  add({"constant alpha", kSetAlpha, {a}, {0.3f}, [](const Env& e, float u, float v) {
         V4 t = e.T0()(u, v);
         t.a = e.C(0);
         return t;
       }});
  add({"alpha as grey", kAlphaToGrey, {a}, {},
       [](const Env& e, float u, float v) { return Splat(e.T0()(u, v).a); }});
  add({"grey as alpha", kGreyToAlpha, {a}, {}, [](const Env& e, float u, float v) {
         V4 t = e.T0()(u, v);
         t.a = (t.r + t.g + t.b) / 3;
         return t;
       }});
  add({"alpha from the second texture", kTakeAlpha, {a, b}, {},
       [](const Env& e, float u, float v) {
         V4 t = e.T0()(u, v);
         t.a = e.T1()(u, v).a;
         return t;
       }});
  add({"alpha times mask", kMultiplyAlpha, {a, b}, {}, [](const Env& e, float u, float v) {
         V4 t = e.T0()(u, v);
         t.a *= e.T1()(u, v).a;
         return t;
       }});
  add({"alpha times inverse mask", kMultiplyInverseAlpha, {a, b}, {},
       [](const Env& e, float u, float v) {
         V4 t = e.T0()(u, v);
         t.a *= 1 - e.T1()(u, v).a;
         return t;
       }});
  add({"factors per channel", kTint, {a}, {0.5f, 1.0f, 0.25f, 0.75f},
       [](const Env& e, float u, float v) {
         return e.T0()(u, v) * V4{e.C(0), e.C(1), e.C(2), e.C(3)};
       }});
  for (const float q : {0.0f, 0.4f, 1.0f})
    add({"towards grey by " + std::to_string(q), kDesaturate, {a}, {q},
         [](const Env& e, float u, float v) {
           V4 t = e.T0()(u, v);
           const float m = (t.r + t.g + t.b) / 3;
           for (int i = 0; i < 3; ++i) t[i] = Lerp(t[i], m, e.C(0));
           return t;
         }});
  add({"scaled and lifted, clamped both ways", kLevelBrightness, {a}, {1.6f, -0.3f},
       [](const Env& e, float u, float v) { return Sat(e.T0()(u, v) * e.C(0) + e.C(1)); }});
  add({"sines; alpha scaled by r", kSineColour, {a}, {2.5f, -1.5f, 4.0f, 3.0f},
       [](const Env& e, float u, float v) {
         const V4 t = e.T0()(u, v);
         return V4{std::sin(t.r * e.C(0)), std::sin(t.g * e.C(1)), std::sin(t.b * e.C(2)),
                   e.C(0) * std::sin(t.a * e.C(3))};
       }});

  // Two textures.
  for (const float s : {0.5f, -1.5f})
    add({"plus scaled " + std::to_string(s), kAddScaled, {a, b}, {s},
         [](const Env& e, float u, float v) { return e.T0()(u, v) + e.C(0) * e.T1()(u, v); }});
  add({"pushed from the blur", kSharpen, {a, b}, {0.7f}, [](const Env& e, float u, float v) {
         const V4 t = e.T0()(u, v);
         return t + e.C(0) * (t - e.T1()(u, v));
       }});
  // s0 holds a different picture: only s1 is read.
  add({"one texel right, two up", kEmboss, {b, a}, {1.0f / 8, -2.0f / 8},
       [](const Env& e, float u, float v) {
         return 0.5f - e.T1()(u, v) / 2 + e.T1()(u + e.C(0), v + e.C(1)) / 2;
       }});
  {
    // Row 0 is the transfer curve of each channel; the other rows must not be read.
    std::vector<uint32_t> lut(256 * 16, 0xFF123456);
    for (uint32_t i = 0; i < 256; ++i)
      lut[i] = 0xFF000000 | (255 - i) << 16 | (i * i / 255) << 8 | ((i * 7) & 0xFF);
    add({"first row per channel, u = 1 wrapping to texel 0", kColourLookup,
         {HslColours(), Texels(256, 16, lut)}, {},
         [](const Env& e, float u, float v) {
           const V4 t = e.T0()(u, v);
           return V4{e.T1()(t.r, 0).r, e.T1()(t.g, 0).g, e.T1()(t.b, 0).b, t.a};
         }, 0, {}, 4, 4});
  }

  // Colour conversions.
  add({"identity parameters", kHslAdjust, {HslColours()}, {0, 1, 0, 0, 1}, Hsl, 0, {}, 4, 4});
  // The same without the formula: the round trip gives back any colour
  // but black, greys included.
  add({"identity parameters return the input", kHslAdjust, {HslColours()}, {0, 1, 0, 0, 1},
       [](const Env& e, float u, float v) { return e.T0()(u, v); }, 0, {}, 4, 4, 1});
  add({"hue, saturation, contrast, brightness, cycles", kHslAdjust, {HslColours()},
       {0.7f, 0.6f, 0.5f, -0.4f, 2.0f}, Hsl, 0, {}, 4, 4});
  add({"negative hue, oversaturated", kHslAdjust, {HslColours()}, {-2.3f, 1.8f, -0.5f, 0.3f, 1.0f},
       Hsl, 0, {}, 4, 4});

  // Displacements between texels: bilinear, wrapping or clamped. The
  // sampler quantizes its sub-texel weights (8 bits here, as on the
  // hardware the programs were made for): up to half a step more on gentle
  // ramps, one and a half between random texels.
  for (const CpuTexture* source : {&linear, &clamped}) {
    const size_t first = cases.size();
    add({"by red and green", kDisplace, {*source, b}, {0.3f, -0.45f},
         [](const Env& e, float u, float v) {
           const V4 d = e.T1()(u, v);
           return e.T0()(u + d.r * e.C(0), v + d.g * e.C(1));
         }});
    add({"centred, offset", kDisplaceOffset, {*source, b}, {0.3f, -0.45f, 0.25f, -0.125f},
         [](const Env& e, float u, float v) {
           const V4 d = e.T1()(u + e.C(2), v + e.C(3)) - Splat(0.5f);
           return e.T0()(u + d.r * e.C(0), v + d.g * e.C(1));
         }});
    add({"swirl", kSwirlDisplace, {*source, b}, {1.7f, 9.0f, 9.0f},
         [](const Env& e, float u, float v) {
           const V4 d = e.T1()(u, v);
           const float amp = e.C(0);
           const float j1 = 0.5f + 0.5f * std::sin(amp * d.r), j2 = 0.5f + 0.5f * std::cos(amp * d.r);
           return e.T0()(j1 + (u - j1) / (d.r * amp + 1), j2 + (v - j2) / (d.g * amp + 1));
         }});
    add({"per channel", kChromaticDisplace, {*source, b}, {0.1f, -0.2f, 0.3f, 0.25f, -0.05f, 0.4f},
         [](const Env& e, float u, float v) {
           const V4 d = e.T1()(u, v);
           return V4{e.T0()(u + d.r * e.C(0), v + d.g * e.C(3)).r,
                     e.T0()(u + d.r * e.C(1), v + d.g * e.C(4)).g,
                     e.T0()(u + d.r * e.C(2), v + d.g * e.C(5)).b, d.a};
         }});
    add({"zoom per channel", kChromaticZoom, {*source, b}, {0.5f, -0.3f, 1.2f},
         [](const Env& e, float u, float v) {
           const V4 d = e.T1()(u, v);
           V4 out{0, 0, 0, d.a};
           for (int ch = 0; ch < 3; ++ch) {
             const float A = e.C(size_t(ch));
             out[ch] = e.T0()(0.5f + (u - 0.5f) / (d.r * A + 1), 0.5f + (v - 0.5f) / (d.g * A + 1))[ch];
           }
           return out;
         }});
    for (size_t i = first; i < cases.size(); ++i) cases[i].tolerance = source == &linear ? 2 : 1;
  }

  // One-sided blurs: steps of one texel (px = 16) and two (px = 8).
  struct BlurDir { int program; float du, dv; };
  for (const BlurDir dir : {BlurDir{kBlurPlusV, 0, 1}, BlurDir{kBlurMinusV, 0, -1},
                            BlurDir{kBlurPlusU, 1, 0}, BlurDir{kBlurMinusU, -1, 0}})
    for (const auto& [q, px] : {std::pair{1, 16.0f}, std::pair{3, 16.0f}, std::pair{4, 8.0f}})
      add({std::to_string(q) + " taps, px " + std::to_string(px), dir.program, {a}, {0, px},
           [dir](const Env& e, float u, float v) { return Blur(e, u, v, dir.du, dir.dv); }, q});

  // Fades into the mirror images, a narrow and a wide band.
  add({"bands 0.25 and 0.1", kMirrorBlend, {a}, {0.25f, 0.1f}, Mirror});
  add({"band 0.0001", kMirrorBlend, {a}, {0.0001f, 0.6f}, Mirror});

  // Mip blurs on a texture whose levels are written one by one.
  {
    const CpuTexture mips = With(Random(16, 16, 9, 5), D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTEXF_LINEAR);
    for (const float width : {0.0f, 0.5f, 1.75f})
      add({"level 1 + " + std::to_string(width), kMipBlur, {mips}, {16, width, 0.1f, 0.8f, 0, 5.0f},
           [](const Env& e, float u, float v) { return MipTaps(e, u, v, 1 + e.C(1)); }, 0, {}, 8,
           8, 1});
    const CpuTexture map = Random(8, 8, 11);
    // Levels between texels of random levels: the weights' quantization
    // again (see the displacements).
    add({"level from the map", kMappedMipBlur, {mips, map}, {16, 1.5f, 0.05f, 1.2f, 0, 0, 0, 0, 0},
         Mapped, 0, {}, 8, 8, 2});
    add({"level from the cosine of the map", kMappedMipBlur, {mips, map},
         {16, 1.5f, 0.05f, 1.2f, 0, 0, 0.6f, 0.2f, 0.7f}, Mapped, 0, {}, 8, 8, 2});
  }

  // Normals from the gradients.
  add({"flat texture gives (0.5, 0.5, 1)", kNormalMap, {Flat(8, 8, 0xFF336699)}, {8}, Sobel});
  add({"gradients over four channels", kNormalMap, {Ramps(8, 8)}, {8}, Sobel});
  add({"random texels", kNormalMap, {a}, {8}, Sobel});

  add({"dot screen", kHalftone, {ramps}, {40, 0.2f, 30}, Halftone});
  add({"threshold at 0", kHalftone, {a}, {25, -0.6f, -60}, Halftone});

  // Depth programs read red; depth near 1 keeps d = (1 - r) x 32 in range.
  {
    std::vector<uint32_t> near(64);
    for (uint32_t i = 0; i < near.size(); ++i) near[i] = 0xFF000000 | (248 + i % 8) << 16 | (i * 37 & 0xFF) << 8;
    const CpuTexture depth = Texels(8, 8, near);
    add({"grey depth, half the texture", kDepthView, {depth}, {0.5f, 1.0f},
         [](const Env& e, float u, float v) {
           const float d = (1 - e.T0()(u * e.C(0), v * e.C(1)).r) * 32;
           return V4{d, d, d, 1};
         }});
    add({"positions through both inverses", kDepthToPosition, {depth}, {}, DepthToPosition, 0,
         {{"rx", {1.0f}}, {"ry", {0.5f}},
          {"tP", Matrix({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9})},
          {"tVI", Matrix({0.8f, 0.1f, 0, 5, -0.2f, 0.9f, 0.1f, 5, 0.05f, 0.02f, 0.1f, 5, 3, 3, 3, 3})},
          {"tPI", Matrix({1.1f, 0, 0.3f, 7, 0.2f, 0.7f, 0, 7, 0, 0.4f, 1, 7, 2, 2, 2, 2})}}});
  }
  add({"shadowed where the light's depth is in front", kShadowApply,
       {a, Random(8, 8, 5), b}, {}, ShadowApply, 0,
       {{"power", {0.6f}},
        {"light", Matrix({0.6f, 0.5f, 0, 0, -0.5f, 0.7f, 0.3f, 0, 0.2f, -0.4f, 1, 0, 0.1f, 0.2f, 0, 1})},
        {"proj", Matrix({1.5f, 0, 0.4f, 0, 0.3f, 1.2f, 0, 0, 0, 0.6f, 0.5f, 0.1f, 0, 0, 0.2f, 1})}}});

  // The hash multiplies sines by 43758: their last bits show.
  add({"clouds", kNoiseClouds, {}, {0.3f, -0.2f, 4.0f}, Clouds, 0, {}, 8, 8, 1});
  // Far out the hash takes sines of arguments in the hundred thousands,
  // where a GPU's sine drifts from the C library's: same clouds, a few
  // steps apart at some pixels.
  add({"clouds far out", kNoiseClouds, {}, {-3.1f, 2.7f, 40.0f}, Clouds, 0, {}, 16, 16, 6});
  // Escape times: quick escapes, long orbits, the wobble terms.
  add({"plain set", kFractalSet, {}, {-0.5f, 0.1f, 24, 3.0f, 2.0f, 0, 0}, Fractal});
  add({"escape blend", kFractalSet, {}, {0.2f, -0.3f, 12, 2.5f, 2.0f, 0.5f, 0}, Fractal});
  // Inside the set the orbit never escapes: the loop stops after its 255
  // turns with k left over.
  add({"loop limit", kFractalSet, {}, {0.1f, 0.1f, 400, 0.5f, 2.0f, 0, 0}, Fractal});
  add({"wobble", kFractalSet, {}, {0.1f, 0.2f, 6, 4.0f, 2.2f, 1.0f, 0.3f}, Fractal});

  // A few results worked out by hand, so that the formulas above are not
  // the only statement of what the programs compute.
  auto constant = [](V4 value) { return [value](const Env&, float, float) { return value; }; };
  // Pure red: H = frac(6 / 6) = 0, S = 1, L = 0.5; a third of a turn gives
  // h = 1/3: R = |2 - 3| - 1 = 0, G = 2 - 0 -> 1, B = 2 - |2 - 4| = 0, K = 1.
  add({"by hand: red a third of the way round is green", kHslAdjust, {Flat(4, 4, 0xFFFF0000)},
       {1.0f / 3, 1, 0, 0, 1}, constant({0, 1, 0, 1}), 0, {}, 4, 4});
  // Grey 128/255: S = 0, so rgb = (L, L, L); contrast 1 squares the
  // length over sqrt(3), L^2 = 0.251969, brightness -1 halves it.
  add({"by hand: mid grey, contrast 1, brightness -1", kHslAdjust, {Flat(4, 4, 0xFF808080)},
       {0, 1, 1, -1, 1}, constant({0.125984f, 0.125984f, 0.125984f, 1}), 0, {}, 4, 4});
  // z = 0, a = 3, c = 3: turn 1 gives x = 3, r = 0, k = 2; turn 2 gives
  // x = 12, r = 9, k = 1 and stops; lerp(1, 4/9, 0.25) = 0.861111,
  // j = 1 - 0.861111 / 3.
  add({"by hand: escapes on the second turn", kFractalSet, {}, {3, 0, 3, 0, 2, 0.25f, 0},
       constant(Splat(0.712963f))});
  // A flat picture has no gradient: (0, 0) over a length of 1.
  add({"by hand: flat picture", kNormalMap, {Flat(8, 8, 0xFF336699)}, {8}, constant({0.5f, 0.5f, 1, 1})});
  // Two taps one texel apart (px 16 on 8 texels): (1 x next + 2 x own) / 3
  // of red 30 x column, so 30 x + 10; the last column wraps to column 0.
  {
    std::vector<uint32_t> columns(64);
    for (uint32_t i = 0; i < 64; ++i) columns[i] = 0xFF000000 | (30 * (i % 8)) << 16;
    add({"by hand: two taps to the right", kBlurPlusU, {Texels(8, 8, columns)}, {0, 16},
         [](const Env&, float u, float) {
           const int x = int(u * 8);
           return V4{(x == 7 ? 140 : 30 * x + 10) / 255.0f, 0, 0, 1};
         }, 2});
  }
  return cases;
}

TEST_F(ShaderLibraryGpuTest, EveryPixelProgramComputesItsFormula) {
  std::set<int> covered, pixel_programs;
  for (const Case& k : Cases()) {
    Check(k);
    covered.insert(k.program);
  }
  for (const ShaderInfo& info : ShaderTable())
    if (info.stage == ProgramStage::Pixel) pixel_programs.insert(info.number);
  // Every pixel program has its cases.
  EXPECT_EQ(covered, pixel_programs);
  EXPECT_TRUE(sink_.messages.empty());
}

// --- the terrain pair ------------------------------------------------------

using Vec = std::array<float, 4>;

float Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Vec Normalize(Vec v) {
  const float n = std::sqrt(Dot(v, v));
  for (float& x : v) x /= n;
  return v;
}
// Matrix times column vector, the matrix row-major.
Vec MulColumn(const std::vector<float>& m, const Vec& v) {
  Vec r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[size_t(i)] += m[size_t(i * 4 + j)] * v[size_t(j)];
  return r;
}

struct Lit {
  Vec colour;
  float diffuse, highlight;  // s and 1.2 sp^16
};

// The vertex colour of the terrain formula for one vertex; the textures
// are flat, so every vertex (and so every pixel) gets the same.
Lit TerrainColour(const Vec& normal, const V4& detail, const std::vector<float>& view,
                  const std::vector<float>& world, const Vec& light, const Vec& view_pos,
                  const Vec& ambient, const Vec& diffuse) {
  Vec vl = Normalize(light);
  const Vec vl2 = vl;
  vl[3] = 0;
  vl = Mul(vl, view, 4);
  Vec n = Normalize({normal[0] + detail.r - 0.5f, normal[1] + detail.g - 0.5f,
                     normal[2] + detail.b - 0.5f, 1});
  const Vec nm = Normalize(MulColumn(world, n));
  n = Mul(n, view, 4);
  const float s = std::max(Dot(vl, n), 0.0f);
  Vec i = Normalize(view_pos);
  for (float& x : i) x = -x;
  const float k = 2 * Dot(nm, i);
  const Vec r{i[0] - k * nm[0], i[1] - k * nm[1], i[2] - k * nm[2], 0};
  const float sp = std::clamp(r[0] * vl2[0] + r[1] * vl2[1] + r[2] * vl2[2], 0.0f, 1.0f);
  Lit out{{}, s, 1.2f * std::pow(sp, 16.0f)};
  for (size_t c = 0; c < 4; ++c) out.colour[c] = out.highlight + diffuse[c] * s + ambient[c];
  return out;
}

// The mesh is lifted by the red of the height map times `height` and lit
// from the normal, its detail texture and the named vectors; the pixel
// program multiplies by the height map's texel.
TEST_F(ShaderLibraryGpuTest, TheTerrainProgramsLiftAndLightTheMesh) {
  Device& d = RenderDevice();
  const Surface target = UseTarget(8, 8);
  const CpuTexture height_map = Flat(4, 4, 0xFF80B0C0);
  const CpuTexture detail = Flat(4, 4, 0xFFB36690);
  // The vertex program reads the vertex samplers, the pixel program stage 0.
  Bind(D3DVERTEXTEXTURESAMPLER0, height_map);
  Bind(D3DVERTEXTEXTURESAMPLER1, detail);
  Bind(0, height_map);
  Bind(1, detail);
  Program* vs = ShaderLibrary()[kTerrainVertex];
  ASSERT_NE(vs, nullptr);
  const float c30 = std::cos(0.5236f), s30 = std::sin(0.5236f);
  const float c20 = std::cos(0.349f), s20 = std::sin(0.349f);
  const std::vector<float> view{c30, 0, -s30, 0, 0, 1, 0, 0, s30, 0, c30, 0, 0.3f, -0.2f, 0.5f, 1};
  const std::vector<float> world{1, 0, 0, 0, 0, c20, s20, 0, 0, -s20, c20, 0, 0.1f, 0.4f, -0.2f, 1};
  const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Vec light{0.4f, 1.0f, -0.6f, 0}, view_pos{-0.4f, -1.0f, 0.0f, 1.0f};
  const Vec ambient{0.05f, 0.1f, 0.15f, 0.2f}, diffuse{0.5f, 0.4f, 0.3f, 1};
  const float height = 0.5f;
  const auto set = [&](const char* name, const float* values, uint32_t count) {
    ASSERT_EQ(d.SetNamedConstant(vs, name, values, count), Result::Ok) << name;
  };
  set("matViewProjection", identity.data(), 16);
  set("matView", view.data(), 16);
  set("matWorld", world.data(), 16);
  set("vecLight", light.data(), 4);
  set("vecViewPos", view_pos.data(), 4);
  set("ambient", ambient.data(), 4);
  set("diffuse", diffuse.data(), 4);
  set("height", &height, 1);

  // The lower half of the target, lifted by 0.5 x 128 / 255 of clip space:
  // rows 3 to 6 instead of 4 to 7.
  const Vec normal{0.3f, 0.8f, -0.5f, 0};
  Vertex quad[4];
  const float corners[4][2] = {{-1, 0}, {1, 0}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i)
    quad[i] = {corners[i][0], corners[i][1], 0.5f, normal[0], normal[1], normal[2], 0xFFFFFFFF,
               float(i % 2), float(i / 2)};
  d.SetVertexShader(vs);
  d.SetPixelShader(ShaderLibrary()[kTerrainPixel]);
  d.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  ASSERT_EQ(d.WriteBuffer(quad_, 0, quad, sizeof quad), Result::Ok);
  ASSERT_EQ(d.SetStreamSource(0, quad_, 0, sizeof(Vertex)), Result::Ok);
  ASSERT_EQ(d.BeginScene(), Result::Ok);
  EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), Result::Ok);
  ASSERT_EQ(d.EndScene(), Result::Ok);

  const Lit lit_by = TerrainColour(normal, detail(0.5f, 0.5f), view, world, light, view_pos,
                                   ambient, diffuse);
  // The inputs give both the diffuse term and the highlight a say.
  EXPECT_GT(lit_by.diffuse, 0.2f);
  EXPECT_GT(lit_by.highlight, 0.05f);
  const Vec& colour = lit_by.colour;
  const V4 texel = height_map(0.5f, 0.5f);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(d.ReadSurface(target, rgba));
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(::testing::Message() << "pixel (" << x << ", " << y << ") channel " << ch);
        const float clear = ch == 1 || ch == 3 ? 255.0f : 0.0f;
        const float lit = std::clamp(colour[size_t(ch)], 0.0f, 1.0f) * texel[ch] * 255;
        EXPECT_NEAR(rgba[(size_t(y) * 8 + x) * 4 + size_t(ch)], y >= 3 && y <= 6 ? lit : clear, 1.0);
      }
}

}  // namespace
}  // namespace mg::test
