/*
 * Routes message boxes and notices through one replaceable global sink, which is borrowed and must
 * outlive its installation; by default both kinds go to stderr.
 */
#include "platform/message.h"

#include <cstdio>

namespace mg {

namespace {

class StderrSink final : public MessageSink {
 public:
  void show(const Message& message) override { PrintMessage(message); }
};

StderrSink g_stderr_sink;
MessageSink* g_sink = &g_stderr_sink;

}  // namespace

void PrintMessage(const Message& message) {
  const std::string_view caption = message.shown_caption();
  // A string_view need not end in a zero byte, so its length bounds the print.
  std::fprintf(stderr, "%.*s: %s\n", int(caption.size()), caption.data(),
               message.text.c_str());
}

void MessageSink::notice(const Message& message) { PrintMessage(message); }

void ReportNotice(std::string_view text, std::string_view caption) {
  g_sink->notice(Message{std::string(text), std::string(caption), BoxStyle::Ok});
}

void ShowMessage(std::string_view text, std::string_view caption, BoxStyle style) {
  g_sink->show(Message{std::string(text), std::string(caption), style});
}

MessageSink* SetMessageSink(MessageSink* sink) {
  // The built-in sink is reported as nullptr, so passing the result back restores it.
  MessageSink* previous = g_sink == &g_stderr_sink ? nullptr : g_sink;
  g_sink = sink ? sink : &g_stderr_sink;
  return previous;
}

}  // namespace mg
