// The kit never blocks on a message box: it prints each distinct message the
// first time it is shown, and at the end how often each one repeated. Notices
// (files that did not load) are printed the same way and counted apart.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/message.h"

namespace mg {

class KitMessageSink final : public MessageSink {
 public:
  void show(const Message& message) override;
  void notice(const Message& message) override;
  // One line per message or notice that came more than once.
  void print_repeats() const;
  int total() const { return total_; }
  int notices() const { return notices_; }

 private:
  std::map<std::pair<std::string, std::string>, int> counts_;
  std::map<std::pair<std::string, std::string>, int> notice_counts_;
  int total_ = 0;
  int notices_ = 0;
};

}  // namespace mg
