#include "tui/widgets/text_field.h"

#include <gtest/gtest.h>

#include "command_testing.h"
#include "support/utf8.h"
#include "tui/runtime/key.h"

namespace tui {
namespace {

using enum KeyKind;

TextField focusedField() {
  TextField field;
  field.focus();
  return field;
}

/// The value with "|" where the cursor stands.
std::string withCursor(const TextField& field) {
  std::u32string chars;
  const std::string value = field.value();
  size_t pos = 0;
  while (pos < value.size()) chars += support::utf8::decodeReplacingInvalid(value, pos);
  chars.insert(static_cast<size_t>(field.cursorPosition()), 1, U'|');
  std::string out;
  for (char32_t c : chars) support::utf8::append(out, c);
  return out;
}

struct KeysCase {
  const char* name;
  std::vector<KeyMsg> keys;
  const char* expected;  // value with "|" at the cursor
};

void runCases(const std::vector<KeysCase>& cases, int limit = 100) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextField field = focusedField();
    field.setCharLimit(limit);
    for (const auto& k : c.keys) field.update(k);
    EXPECT_EQ(withCursor(field), c.expected);
  }
}

TEST(TextFieldKeysTest, MoveTheCursorByCharacterAndWord) {
  const std::vector<KeysCase> cases = {
      {"typing", {KeyMsg::typed("h"), KeyMsg::typed("i"), KeyMsg::typed(" there")}, "hi there|"},
      {"left and right",
       {KeyMsg::typed("abc"), KeyMsg::special(kLeft), KeyMsg::special(kLeft), KeyMsg::special(kRight)},
       "ab|c"},
      {"ctrl+b and ctrl+f",
       {KeyMsg::typed("abc"), KeyMsg::special(kCtrlB), KeyMsg::special(kCtrlB), KeyMsg::special(kCtrlF)},
       "ab|c"},
      {"left stops at the start",
       {KeyMsg::typed("ab"), KeyMsg::special(kHome), KeyMsg::special(kLeft), KeyMsg::special(kCtrlB)},
       "|ab"},
      {"right stops at the end", {KeyMsg::typed("ab"), KeyMsg::special(kRight), KeyMsg::special(kCtrlF)}, "ab|"},
      {"home and end",
       {KeyMsg::typed("abc"), KeyMsg::special(kHome), KeyMsg::typed("x"), KeyMsg::special(kEnd), KeyMsg::typed("y")},
       "xabcy|"},
      {"ctrl+a and ctrl+e",
       {KeyMsg::typed("abc"), KeyMsg::special(kCtrlA), KeyMsg::typed("x"), KeyMsg::special(kCtrlE)},
       "xabc|"},
      {"word forward",
       {KeyMsg::typed("one two  three"), KeyMsg::special(kHome), KeyMsg::special(kRight, kAlt)},
       "one| two  three"},
      {"word forward over spaces",
       {KeyMsg::typed("one two  three"), KeyMsg::special(kHome), KeyMsg::special(kRight, kAlt),
        KeyMsg::special(kRight, kCtrl)},
       "one two|  three"},
      {"alt+f to the end",
       {KeyMsg::typed("one two  three"), KeyMsg::special(kHome), KeyMsg::typed("f", kAlt), KeyMsg::typed("f", kAlt),
        KeyMsg::typed("f", kAlt), KeyMsg::typed("f", kAlt)},
       "one two  three|"},
      {"word back", {KeyMsg::typed("one two  three"), KeyMsg::special(kLeft, kAlt)}, "one two  |three"},
      {"word back over spaces",
       {KeyMsg::typed("one two  three"), KeyMsg::special(kLeft, kAlt), KeyMsg::special(kLeft, kCtrl)},
       "one |two  three"},
      {"alt+b to the start",
       {KeyMsg::typed("one two"), KeyMsg::typed("b", kAlt), KeyMsg::typed("b", kAlt), KeyMsg::typed("b", kAlt)},
       "|one two"},
  };
  runCases(cases);
}

TEST(TextFieldKeysTest, DeleteByCharacterWordAndLine) {
  const std::vector<KeysCase> cases = {
      {"backspace", {KeyMsg::typed("abc"), KeyMsg::special(kBackspace)}, "ab|"},
      {"ctrl+h", {KeyMsg::typed("abc"), KeyMsg::special(kLeft), KeyMsg::special(kCtrlH)}, "a|c"},
      {"backspace at the start", {KeyMsg::typed("abc"), KeyMsg::special(kHome), KeyMsg::special(kBackspace)}, "|abc"},
      {"delete", {KeyMsg::typed("abc"), KeyMsg::special(kHome), KeyMsg::special(kDelete)}, "|bc"},
      {"ctrl+d", {KeyMsg::typed("abc"), KeyMsg::special(kLeft), KeyMsg::special(kCtrlD)}, "ab|"},
      {"delete at the end", {KeyMsg::typed("abc"), KeyMsg::special(kDelete)}, "abc|"},
      {"ctrl+w keeps the space before the word",
       {KeyMsg::typed("hello world"), KeyMsg::special(kLeft), KeyMsg::special(kLeft), KeyMsg::special(kLeft),
        KeyMsg::special(kCtrlW)},
       "hello |rld"},
      {"ctrl+w takes the spaces up to the cursor", {KeyMsg::typed("foo   bar  "), KeyMsg::special(kCtrlW)}, "foo   |"},
      {"alt+backspace twice",
       {KeyMsg::typed("foo bar"), KeyMsg::special(kBackspace, kAlt), KeyMsg::special(kBackspace, kAlt)},
       "|"},
      {"alt+d takes the character, spaces and the next word",
       {KeyMsg::typed("one two three"), KeyMsg::special(kHome), KeyMsg::special(kRight, kAlt),
        KeyMsg::typed("d", kAlt)},
       "one| three"},
      {"alt+delete inside a word",
       {KeyMsg::typed("one two"), KeyMsg::special(kHome), KeyMsg::special(kRight), KeyMsg::special(kDelete, kAlt)},
       "o| two"},
      {"alt+d at the end", {KeyMsg::typed("one"), KeyMsg::typed("d", kAlt)}, "one|"},
      {"ctrl+k",
       {KeyMsg::typed("abcdef"), KeyMsg::special(kLeft), KeyMsg::special(kLeft), KeyMsg::special(kCtrlK)},
       "abcd|"},
      {"ctrl+u",
       {KeyMsg::typed("abcdef"), KeyMsg::special(kLeft), KeyMsg::special(kLeft), KeyMsg::special(kCtrlU)},
       "|ef"},
  };
  runCases(cases);
}

TEST(TextFieldKeysTest, SuggestionAndOtherKeysChangeNothing) {
  const std::vector<KeysCase> cases = {
      {"no suggestions",
       {KeyMsg::typed("ab"), KeyMsg::special(kLeft), KeyMsg::special(kTab), KeyMsg::special(kUp),
        KeyMsg::special(kDown), KeyMsg::special(kCtrlP), KeyMsg::special(kCtrlN)},
       "a|b"},
      {"keys that carry no characters",
       {KeyMsg::typed("ab"), KeyMsg::special(kEnter), KeyMsg::special(kCtrlJ), KeyMsg::special(kEnter, kAlt),
        KeyMsg::special(kEsc)},
       "ab|"},
      {"alt with a character inserts it", {KeyMsg::typed("ab"), KeyMsg::typed("x", kAlt)}, "abx|"},
      {"a binding with alt added is no binding",
       {KeyMsg::typed("ab"), KeyMsg::special(kCtrlB, kAlt), KeyMsg::special(kCtrlU, kAlt),
        KeyMsg::special(kHome, kAlt)},
       "ab|"},
  };
  runCases(cases);
}

TEST(TextFieldKeysTest, InsertsCleanedTextAtTheCursor) {
  // Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
  // clang-format off
  const std::vector<KeysCase> cases = {
      {"in the middle", {KeyMsg::typed("ac"), KeyMsg::special(kLeft), KeyMsg::typed("b")}, "ab|c"},
      {"wide characters", {KeyMsg::typed("日本"), KeyMsg::special(kLeft), KeyMsg::typed("語")}, "日語|本"},
      {"line breaks and tabs become spaces", {KeyMsg::pasted("a\tb\r\nc\n")}, "a b  c |"},
      {"control characters and bad bytes go", {KeyMsg::typed("a\x01\x1b" "b\x7f\u0085\xff" "c\uFFFD")}, "abc|"},
      {"a pasted binding is text", {KeyMsg::pasted("ctrl+w")}, "ctrl+w|"},
  };
  // clang-format on
  runCases(cases);
}

TEST(TextFieldKeysTest, StopsAtTheCharacterLimit) {
  const std::string ninetyFive(95, 'x');
  // Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
  // clang-format off
  const std::vector<KeysCase> cases = {
      {"typing past the limit", {KeyMsg::typed("abcd"), KeyMsg::typed("e"), KeyMsg::typed("f")}, "abcde|"},
      {"paste cut to the room", {KeyMsg::typed("ab"), KeyMsg::special(kHome), KeyMsg::pasted("1\t345678")}, "1 3|ab"},
      {"cleaning before cutting", {KeyMsg::typed("a\x01\x02" "bcdefg")}, "abcde|"},
  };
  // clang-format on
  runCases(cases, 5);
  TextField field = focusedField();
  field.setCharLimit(100);
  field.update(KeyMsg::typed(ninetyFive));
  field.update(KeyMsg::pasted("\x01one two\n"));
  EXPECT_EQ(field.value(), ninetyFive + "one t");
}

TEST(TextFieldKeysTest, IgnoredWithoutFocus) {
  TextField field;
  EXPECT_FALSE(field.update(KeyMsg::typed("a")));
  EXPECT_FALSE(field.update(PasteMsg{"b"}));
  EXPECT_EQ(field.value(), "");
}

TEST(TextFieldValueTest, SetValueCleansCutsAndMovesTheCursorToTheEnd) {
  TextField field = focusedField();
  field.setCharLimit(4);
  field.setValue("a\tbcdef");
  EXPECT_EQ(withCursor(field), "a bc|");
  field.setValue("");
  EXPECT_EQ(withCursor(field), "|");
}

TEST(TextFieldCursorTest, RestartsBlinkingOnlyWhenTheCursorMoves) {
  TextField field = focusedField();
  field.update(BlinkMsg{field.cursor().id(), field.cursor().generation()});
  ASSERT_FALSE(field.cursor().shown());
  const int generation = field.cursor().generation();

  EXPECT_TRUE(field.update(KeyMsg::typed("ab")));
  EXPECT_TRUE(field.cursor().shown());
  EXPECT_EQ(field.cursor().generation(), generation + 1);

  EXPECT_TRUE(field.update(KeyMsg::special(kHome)));
  EXPECT_EQ(field.cursor().generation(), generation + 2);
  // Deleting under the cursor leaves it where it is: the blink goes on.
  EXPECT_FALSE(field.update(KeyMsg::special(kDelete)));
  EXPECT_FALSE(field.update(KeyMsg::special(kLeft)));
  EXPECT_EQ(field.cursor().generation(), generation + 2);
}

TEST(TextFieldPasteTest, CtrlVReadsTheClipboardAndInsertsIt) {
  TextField field = focusedField();
  field.setCharLimit(100);
  field.setClipboardReaders({{"printf", "%s", "/tmp/my app.apk\n"}});
  field.update(KeyMsg::typed("x"));
  const Cmd paste = field.update(KeyMsg::special(kCtrlV));
  ASSERT_TRUE(paste);
  EXPECT_EQ(field.value(), "x");
  const Msg result = testing::runTask(paste);
  ASSERT_NE(std::any_cast<PasteMsg>(&result), nullptr);
  EXPECT_TRUE(field.update(result));
  EXPECT_EQ(withCursor(field), "x/tmp/my app.apk |");
}

TEST(TextFieldPasteTest, KeepsAFailedPastesErrorOutOfSight) {
  TextField field = focusedField();
  field.setWidth(50);
  field.setClipboardReaders({{"false"}});
  field.update(KeyMsg::typed("ab"));
  const std::string before = field.view(ColorDepth::kTrueColor);
  const Msg result = testing::runTask(field.update(KeyMsg::special(kCtrlV)));
  ASSERT_NE(std::any_cast<PasteErrorMsg>(&result), nullptr);
  EXPECT_FALSE(field.update(result));
  EXPECT_EQ(std::any_cast<PasteErrorMsg>(result).error.message(), "cannot read the clipboard: false: exit status 1");
  EXPECT_EQ(field.value(), "ab");
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), before);
}

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

TextField screenField() {
  TextField field;
  field.setCharLimit(100).setWidth(50).setPlaceholder("Press Enter to enter file path...");
  field.focus();
  return field;
}

void hideCursor(TextField& field) { field.update(BlinkMsg{field.cursor().id(), field.cursor().generation()}); }

TEST(TextFieldViewTest, DrawsThePlaceholderWithTheCursorOnItsFirstCharacter) {
  TextField field = screenField();
  const std::string rest = "ress Enter to enter file path...";
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> \x1b[7mP\x1b[0m\x1b[38;5;240m" + rest + "\x1b[0m" + spaces(15));
  EXPECT_EQ(field.view(ColorDepth::kAnsi16), "> \x1b[7mP\x1b[0m\x1b[90m" + rest + "\x1b[0m" + spaces(15));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> P" + rest + spaces(15));
  hideCursor(field);
  EXPECT_EQ(field.view(ColorDepth::kAnsi256), "> \x1b[38;5;240mP\x1b[0m\x1b[38;5;240m" + rest + "\x1b[0m" + spaces(15));
}

TEST(TextFieldViewTest, CutsALongPlaceholderWithAnEllipsis) {
  TextField field = screenField();
  field.setPlaceholder("P" + std::string(60, 'a'));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> P" + std::string(46, 'a') + "…");
  field.setPlaceholder("P" + std::string(47, 'a'));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> P" + std::string(47, 'a'));
}

TEST(TextFieldViewTest, DrawsTheValueWithTheCursorCellAndPadsTo51Cells) {
  TextField field = screenField();
  field.update(KeyMsg::typed("abc"));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> abc\x1b[7m \x1b[0m" + spaces(47));
  field.update(KeyMsg::special(kLeft));
  field.update(KeyMsg::special(kLeft));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> a\x1b[7mb\x1b[0mc" + spaces(48));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> abc" + spaces(48));
  hideCursor(field);
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> abc" + spaces(48));
}

TEST(TextFieldViewTest, ScrollsALongValueThroughAWindow) {
  TextField field = screenField();
  std::string value;
  for (int i = 0; i < 60; ++i) value += static_cast<char>('A' + i % 26);
  field.update(KeyMsg::typed(value));
  const std::string rev = "\x1b[7m";
  const std::string off = "\x1b[0m";
  // Cursor at the end: the last 50 characters and the cursor cell.
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> " + value.substr(10) + rev + " " + off);
  // Moving inside the window keeps it; the line still takes 51 cells.
  for (int i = 0; i < 5; ++i) field.update(KeyMsg::special(kLeft));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor),
            "> " + value.substr(10, 45) + rev + value[55] + off + value.substr(56) + " ");
  // Before the window: it starts at the cursor and takes 51 cells.
  field.update(KeyMsg::special(kHome));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> " + rev + value[0] + off + value.substr(1, 50));
  // Past its end: it ends at the cursor again.
  field.update(KeyMsg::special(kEnd));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> " + value.substr(10) + rev + " " + off);
  // Shrinking to fit shows the whole value again.
  field.update(KeyMsg::special(kHome));
  for (int i = 0; i < 20; ++i) field.update(KeyMsg::special(kDelete));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> " + value.substr(20) + spaces(11));
}

TEST(TextFieldViewTest, CountsWideCharactersInTheWindow) {
  TextField field = screenField();
  std::string value;
  for (int i = 0; i < 30; ++i) value += "中";
  field.update(KeyMsg::typed(value));
  std::string last25;
  for (int i = 0; i < 25; ++i) last25 += "中";
  EXPECT_EQ(field.view(ColorDepth::kNone), "> " + last25 + " ");
  field.update(KeyMsg::special(kHome));
  // A 26th character would take the window to 52 cells; 25 take 50, padded by one.
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> \x1b[7m中\x1b[0m" + last25.substr(3) + " ");
}

}  // namespace
}  // namespace tui
