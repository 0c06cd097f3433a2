/*
 * Counts messages and notices in two separate maps keyed by caption and text, so two messages with
 * the same text but different captions are counted and printed separately.
 */
#include "kit/kit_messages.h"

#include <cstdio>

namespace mg {

void KitMessageSink::show(const Message& message) {
  ++total_;
  // operator[] starts a new key at 0, so only the first arrival prints: three equal messages give
  // one line and a count of 3.
  int& count = counts_[{std::string(message.shown_caption()), message.text}];
  if (count++ == 0) PrintMessage(message);
}

void KitMessageSink::notice(const Message& message) {
  ++notices_;
  int& count = notice_counts_[{std::string(message.shown_caption()), message.text}];
  if (count++ == 0) PrintMessage(message);
}

void KitMessageSink::print_repeats() const {
  for (const auto& [key, count] : counts_)
    if (count > 1)
      std::fprintf(stderr, "%s: %s (shown %d times)\n", key.first.c_str(), key.second.c_str(), count);
  for (const auto& [key, count] : notice_counts_)
    if (count > 1)
      std::fprintf(stderr, "%s: %s (%d times)\n", key.first.c_str(), key.second.c_str(), count);
}

}  // namespace mg
