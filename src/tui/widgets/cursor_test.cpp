#include "tui/widgets/cursor.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(CursorTest, IgnoresEverythingUntilFocused) {
  Cursor cursor;
  EXPECT_FALSE(cursor.update(StartBlinkMsg{}));
  EXPECT_FALSE(cursor.update(BlinkMsg{cursor.id(), cursor.generation()}));
  EXPECT_FALSE(cursor.shown());
  EXPECT_TRUE(cursor.focus());
  EXPECT_TRUE(cursor.shown());
}

TEST(CursorTest, FlipsOnlyOnItsOwnNewestBlink) {
  Cursor cursor;
  const Cursor other;
  cursor.focus();
  const int generation = cursor.generation();
  EXPECT_FALSE(cursor.update(BlinkMsg{cursor.id(), generation - 1}));
  EXPECT_FALSE(cursor.update(BlinkMsg{other.id(), generation}));
  EXPECT_FALSE(cursor.update(BlinkCancelledMsg{}));
  EXPECT_TRUE(cursor.shown());

  EXPECT_TRUE(cursor.update(BlinkMsg{cursor.id(), generation}));
  EXPECT_FALSE(cursor.shown());
  EXPECT_EQ(cursor.generation(), generation + 1);
  EXPECT_TRUE(cursor.update(BlinkMsg{cursor.id(), generation + 1}));
  EXPECT_TRUE(cursor.shown());
}

TEST(CursorTest, StartBlinkRestartsTheTimerWithoutChangingThePhase) {
  Cursor cursor;
  cursor.focus();
  cursor.update(BlinkMsg{cursor.id(), cursor.generation()});
  ASSERT_FALSE(cursor.shown());
  const int generation = cursor.generation();
  const Msg start = Cursor::startBlink()();
  EXPECT_TRUE(cursor.update(start));
  EXPECT_FALSE(cursor.shown());
  EXPECT_EQ(cursor.generation(), generation + 1);
}

TEST(CursorTest, RestartCancelsTheRunningTimer) {
  Cursor cursor;
  const Cmd first = cursor.focus();
  const Cmd second = cursor.wake();
  // The first timer was cancelled before it ran, so it ends at once.
  const Msg cancelled = first();
  EXPECT_NE(std::any_cast<BlinkCancelledMsg>(&cancelled), nullptr);
  const Msg blink = second();
  const auto* msg = std::any_cast<BlinkMsg>(&blink);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->id, cursor.id());
  EXPECT_EQ(msg->generation, cursor.generation());
}

}  // namespace
}  // namespace tui
