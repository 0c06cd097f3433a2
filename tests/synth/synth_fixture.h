// Sound-sheet commands run as a show runs them: one row in a frame of its
// own, on the engine of EngineTest with the synthesis buffers allocated.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_fixture.h"
#include "synth/synthesis_buffers.h"

namespace mg::test {

class SynthTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AllocateSynthesisBuffers();
  }
  // Runs one command row (with an optional row text) as a frame of its own.
  void Run(int type, std::initializer_list<std::pair<int, int>> cells = {}, std::string text = {}) {
    SheetBuilder sheet;
    sheet.row(type, cells, std::move(text));
    sheet.row(0);
    Load(sheet);
    RunFrame();
  }
  void SetLength(int n) { SetSampleLengthValue(n); }
  std::span<int16_t> working(int count = kWorkingCapacity) { return {WorkingSample(), size_t(count)}; }
  // Puts `values` at the start of the working sample and sets N to their count.
  void Fill(const std::vector<int16_t>& values) {
    std::copy(values.begin(), values.end(), WorkingSample());
    SetLength(int(values.size()));
  }
  std::vector<int16_t> first(int count) const {
    return std::vector<int16_t>(WorkingSample(), WorkingSample() + count);
  }
};

}  // namespace mg::test
