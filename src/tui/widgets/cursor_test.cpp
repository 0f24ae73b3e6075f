#include "tui/widgets/cursor.h"

#include <gtest/gtest.h>

#include <variant>

#include "command_testing.h"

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
  const Msg start = testing::runTask(Cursor::startBlink());
  EXPECT_TRUE(cursor.update(start));
  EXPECT_FALSE(cursor.shown());
  EXPECT_EQ(cursor.generation(), generation + 1);
}

TEST(CursorTest, ARestartedTimerStillFiresButOnlyTheNewestFlips) {
  Cursor cursor;
  const Cmd first = cursor.focus();
  const Cmd second = cursor.wake();
  for (const Cmd* timer : {&first, &second}) {
    const auto* tick = std::get_if<TimerCommand>(&timer->kind());
    ASSERT_NE(tick, nullptr) << "a timer of the runtime's clock, not a thread";
    EXPECT_EQ(tick->duration, Cursor::kBlinkInterval);
  }
  const Msg stale = testing::fireTimer(first);
  EXPECT_FALSE(cursor.update(stale));
  EXPECT_TRUE(cursor.shown());
  const Msg newest = testing::fireTimer(second);
  const auto* blink = std::any_cast<BlinkMsg>(&newest);
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->id, cursor.id());
  EXPECT_TRUE(cursor.update(newest));
  EXPECT_FALSE(cursor.shown());
}

}  // namespace
}  // namespace tui
