// The kit never blocks on a message box: it prints each distinct message the
// first time it is shown, and at the end how often each one repeated.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/message.h"

namespace mg {

class KitMessageSink final : public MessageSink {
 public:
  void show(const Message& message) override;
  // One line per message that was shown more than once.
  void print_repeats() const;
  int total() const { return total_; }

 private:
  std::map<std::pair<std::string, std::string>, int> counts_;
  int total_ = 0;
};

}  // namespace mg
