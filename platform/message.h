// Message boxes. The show reports every error in a box owned by the main
// window and goes on; here a box is handed to the installed sink. Every sink
// also writes "caption: text" to stderr. Notices are the quiet kind: what the
// show passes over without a box (a file that does not load), only written.
#pragma once

#include <string>
#include <string_view>

namespace mg {

enum class BoxStyle { Ok, IconError };

struct Message {
  std::string text;
  std::string caption;  // empty: the box had no caption
  BoxStyle style = BoxStyle::Ok;
  // The caption as it is printed: the box's own, or "message" without one.
  // (Both arms are views: a "message" : caption ternary would make a
  // temporary string and return a view into it.)
  std::string_view shown_caption() const {
    return caption.empty() ? std::string_view("message") : std::string_view(caption);
  }
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void show(const Message& message) = 0;
  // No box: by default only written to stderr.
  virtual void notice(const Message& message);
};

// Shows a box through the current sink (stderr only until one is set).
void ShowMessage(std::string_view text, std::string_view caption = {},
                 BoxStyle style = BoxStyle::Ok);

// Hands a notice (never a box) to the current sink.
void ReportNotice(std::string_view text, std::string_view caption);

// Installs a sink and returns the previous one; nullptr restores stderr only.
MessageSink* SetMessageSink(MessageSink* sink);

// Writes "caption: text" to stderr.
void PrintMessage(const Message& message);

}  // namespace mg
