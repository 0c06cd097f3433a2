// What a message box prints as its caption.
#include <gtest/gtest.h>

#include "platform/message.h"

namespace mg {
namespace {

TEST(Message, ShownCaptionIsTheBoxOwnOrMessageAndOutlivesTheCall) {
  const Message titled{"fillvb", "error"};
  EXPECT_EQ(titled.shown_caption(), "error");
  // The view is of the message's own caption, not of a copy that is gone
  // when the call returns.
  EXPECT_EQ(titled.shown_caption().data(), titled.caption.data());
  const Message untitled{"timer fail", ""};
  EXPECT_EQ(untitled.shown_caption(), "message");
}

}  // namespace
}  // namespace mg
