// A fresh engine on a state-only device: render context, command table and a
// sheet built in code. Message boxes and notices are recorded, not printed.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands/catalogue.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"
#include "shell/show_clock.h"

namespace mg::test {

class RecordingSink final : public MessageSink {
 public:
  void show(const Message& message) override { messages.push_back(message); }
  void notice(const Message& message) override { notices.push_back(message); }
  std::vector<Message> messages;
  std::vector<Message> notices;
  bool saw(std::string_view text, std::string_view caption) const {
    for (const Message& m : messages)
      if (m.text == text && m.caption == caption) return true;
    return false;
  }
};

// Rows as {type, {cell: value, ...}}, laid out from row 0.
class SheetBuilder {
 public:
  // Appends a row; returns its number.
  int row(int type, std::initializer_list<std::pair<int, int>> cells = {}, std::string text = {}) {
    std::vector<uint8_t> r(kRowStride, 0);
    auto put = [&](int cell, int value) {
      r[2 * cell] = uint8_t(value & 0xFF);
      r[2 * cell + 1] = uint8_t((value >> 8) & 0xFF);
    };
    put(0, type);
    for (auto [cell, value] : cells) put(cell, value);
    for (size_t i = 0; i < text.size() && i < size_t(kRowTextMaxChars); ++i)
      r[kRowTextOffset + i] = uint8_t(text[i]);
    bytes_.insert(bytes_.end(), r.begin(), r.end());
    return int(bytes_.size() / kRowStride) - 1;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    previous_sink_ = SetMessageSink(&sink_);
    previous_clock_ = SetClock(&clock_);
    ASSERT_TRUE(CreateRenderContext(std::make_unique<gpu::Device>()));
    RegisterCommands();
  }
  void TearDown() override {
    ResetProcessState();
    SetClock(previous_clock_);
    SetMessageSink(previous_sink_);
  }
  void Load(const SheetBuilder& sheet) { LoadSheetBytes(sheet.bytes()); }
  // One frame of a sheet of one command row, as a show would run it.
  void RunRow(int type, std::initializer_list<std::pair<int, int>> cells,
              const std::string& text = {}) {
    SheetBuilder sheet;
    sheet.row(type, cells, text);
    sheet.row(0);
    Load(sheet);
    RunFrame();
  }
  const gpu::DeviceState& device_state() { return RenderDevice().state(); }

  RecordingSink sink_;
  VirtualClock clock_;

 private:
  MessageSink* previous_sink_ = nullptr;
  Clock* previous_clock_ = nullptr;
};

}  // namespace mg::test
