// The shader library's table against its GLSL, and its place in the render
// context's start-up (on a state-only device: no GPU).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "effects/shader_library.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using gpu::ProgramStage;

// The source without its comments, so that only code counts.
std::string Code(std::string_view source) {
  return std::regex_replace(std::string(source), std::regex("//[^\n]*"), "");
}

int Uses(const std::string& code, const std::string& word) {
  const std::regex re("\\b" + word + "\\b");
  return int(std::distance(std::sregex_iterator(code.begin(), code.end(), re),
                           std::sregex_iterator()));
}

// What each program's code reads must be what the table says it reads: the
// commands set registers and samplers from the table's numbering.
TEST(ShaderTableTest, RegistersSamplersAndNamesMatchTheSources) {
  std::set<std::string_view> names;
  int vertex_programs = 0;
  for (size_t n = 0; n < ShaderTable().size(); ++n) {
    const ShaderInfo& info = ShaderTable()[n];
    SCOPED_TRACE(std::string(info.name));
    EXPECT_EQ(info.number, int(n));
    EXPECT_TRUE(names.insert(info.name).second);
    EXPECT_EQ(ShaderNumber(info.name), info.number);
    if (info.stage == ProgramStage::Vertex) ++vertex_programs;
    const std::string code = Code(info.source);
    ASSERT_FALSE(code.empty());

    std::set<int> registers;
    const std::regex reg(R"(\bc\[(\d+)\])");
    for (std::sregex_iterator it(code.begin(), code.end(), reg), end; it != end; ++it)
      registers.insert(std::stoi((*it)[1]));
    std::set<int> listed;
    bool integer = false;
    for (const ShaderConstant& c : info.constant_list()) {
      SCOPED_TRACE(std::string(c.name));
      switch (c.kind) {
        case ConstantKind::Float:
          if (c.read) listed.insert(c.reg);
          else EXPECT_EQ(registers.count(c.reg), 0u);
          break;
        case ConstantKind::Int:
          EXPECT_EQ(c.reg, 0);
          integer = true;
          break;
        case ConstantKind::Named: {
          // Declared as a uniform; read elsewhere unless the table says not.
          const std::regex declared("uniform[^;]*\\b" + std::string(c.name) + "\\b");
          EXPECT_TRUE(std::regex_search(code, declared));
          const int uses = Uses(code, std::string(c.name));
          if (c.read) EXPECT_GE(uses, 2);
          else EXPECT_EQ(uses, 1);
          break;
        }
      }
    }
    EXPECT_EQ(registers, listed);
    EXPECT_EQ(Uses(code, "i0") > 0, integer);
    for (int s = 0; s < 3; ++s) {
      const ShaderSampler& sampler = info.samplers[size_t(s)];
      EXPECT_EQ(Uses(code, "s" + std::to_string(s)) > 0, !sampler.name.empty() && sampler.read)
          << "s" << s;
    }
  }
  EXPECT_EQ(vertex_programs, 2);
  EXPECT_EQ(ShaderTable()[kTerrainVertex].stage, ProgramStage::Vertex);
  EXPECT_EQ(ShaderTable()[kPassThroughVertex].stage, ProgramStage::Vertex);
  EXPECT_EQ(ShaderNumber("NoSuchProgram"), -1);
}

class ShaderLibraryTest : public EngineTest {};

TEST_F(ShaderLibraryTest, TheRenderContextCreatesEveryProgramAndItsReleaseForgetsThem) {
  for (const ShaderInfo& info : ShaderTable()) {
    const gpu::Program* program = ShaderLibrary()[info.number];
    ASSERT_NE(program, nullptr) << info.name;
    EXPECT_EQ(program->name(), info.name);
    EXPECT_EQ(program->stage(), info.stage);
    EXPECT_EQ(program->source(), info.source);
  }
  EXPECT_EQ(ShaderLibrary()[-1], nullptr);
  EXPECT_EQ(ShaderLibrary()[kShaderCount], nullptr);
  // The programs bind on their own sides.
  EXPECT_EQ(RenderDevice().SetVertexShader(ShaderLibrary()[kPassThroughVertex]), gpu::Result::Ok);
  EXPECT_EQ(RenderDevice().SetPixelShader(ShaderLibrary()[kCopy]), gpu::Result::Ok);
  EXPECT_TRUE(sink_.messages.empty());

  ReleaseRenderContext();
  for (const ShaderInfo& info : ShaderTable()) EXPECT_EQ(ShaderLibrary()[info.number], nullptr);
}

}  // namespace
}  // namespace mg::test
