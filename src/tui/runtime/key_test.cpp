#include "tui/runtime/key.h"

#include <gtest/gtest.h>

#include <string>

namespace tui {
namespace {

using enum KeyKind;

TEST(KeyMsgTest, NamesTheModifiersInOneOrderThenTheKey) {
  const struct {
    KeyMsg key;
    const char* name;
  } cases[] = {
      {KeyMsg::special(kEnter), "enter"},
      {KeyMsg::special(kPageDown), "pgdown"},
      {KeyMsg::special(kCtrlBackslash), "ctrl+\\"},
      {KeyMsg::special(kF12, kShift), "shift+f12"},
      {KeyMsg::special(kRight, kShift | kCtrl | kAlt), "alt+ctrl+shift+right"},
      {KeyMsg::special(kCtrlC, kAlt), "alt+ctrl+c"},
      {KeyMsg::typed("é"), "é"},
      {KeyMsg::typed("f", kAlt), "alt+f"},
      {KeyMsg::pasted("ctrl+c"), "[ctrl+c]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.key.name(), c.name);
  }
}

TEST(KeyMsgTest, MatchesOnlyWithExactlyItsModifiers) {
  const KeyMsg ctrlLeft = KeyMsg::special(kLeft, kCtrl);
  EXPECT_TRUE(ctrlLeft.is(kLeft, kCtrl));
  EXPECT_FALSE(ctrlLeft.is(kLeft));
  EXPECT_FALSE(ctrlLeft.is(kLeft, kCtrl | kAlt));
  EXPECT_FALSE(ctrlLeft.is(kRight, kCtrl));

  const KeyMsg altF = KeyMsg::typed("f", kAlt);
  EXPECT_TRUE(altF.isTyped("f", kAlt));
  EXPECT_FALSE(altF.isTyped("f"));
  EXPECT_FALSE(altF.isTyped("b", kAlt));
  EXPECT_TRUE(altF.alt());
  EXPECT_FALSE(KeyMsg::pasted("f").isTyped("f")) << "pasted text is never a typed key";
}

}  // namespace
}  // namespace tui
