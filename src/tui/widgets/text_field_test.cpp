#include "tui/widgets/text_field.h"

#include <gtest/gtest.h>

#include "tui/runtime/key.h"
#include "tui/style/width.h"

namespace tui {
namespace {

KeyMsg key(std::string type) { return {std::move(type), "", false, false}; }
KeyMsg alt(std::string type) { return {std::move(type), "", true, false}; }
KeyMsg typed(std::string text) { return {"runes", std::move(text), false, false}; }
KeyMsg altTyped(std::string text) { return {"runes", std::move(text), true, false}; }
KeyMsg pasted(std::string text) { return {"runes", std::move(text), false, true}; }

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
  while (pos < value.size()) chars += decodeUtf8(value, pos);
  chars.insert(static_cast<size_t>(field.cursorPosition()), 1, U'|');
  std::string out;
  for (char32_t c : chars) appendUtf8(out, c);
  return out;
}

struct KeysCase {
  const char* name;
  std::vector<KeyMsg> keys;
  const char* expected;  // value with "|" at the cursor
};

void runCases(const std::vector<KeysCase>& cases, int limit = 100) {
  for (const auto& c : cases) {
    TextField field = focusedField();
    field.setCharLimit(limit);
    for (const auto& k : c.keys) field.update(k);
    EXPECT_EQ(withCursor(field), c.expected) << c.name;
  }
}

TEST(TextFieldKeys, MoveTheCursorByCharacterAndWord) {
  runCases({
      {"typing", {typed("h"), typed("i"), typed(" there")}, "hi there|"},
      {"left and right", {typed("abc"), key("left"), key("left"), key("right")}, "ab|c"},
      {"ctrl+b and ctrl+f", {typed("abc"), key("ctrl+b"), key("ctrl+b"), key("ctrl+f")}, "ab|c"},
      {"left stops at the start", {typed("ab"), key("home"), key("left"), key("ctrl+b")}, "|ab"},
      {"right stops at the end", {typed("ab"), key("right"), key("ctrl+f")}, "ab|"},
      {"home and end", {typed("abc"), key("home"), typed("x"), key("end"), typed("y")}, "xabcy|"},
      {"ctrl+a and ctrl+e", {typed("abc"), key("ctrl+a"), typed("x"), key("ctrl+e")}, "xabc|"},
      {"word forward", {typed("one two  three"), key("home"), alt("right")}, "one| two  three"},
      {"word forward over spaces", {typed("one two  three"), key("home"), alt("right"), key("ctrl+right")},
       "one two|  three"},
      {"alt+f to the end", {typed("one two  three"), key("home"), altTyped("f"), altTyped("f"), altTyped("f"),
                            altTyped("f")},
       "one two  three|"},
      {"word back", {typed("one two  three"), alt("left")}, "one two  |three"},
      {"word back over spaces", {typed("one two  three"), alt("left"), key("ctrl+left")}, "one |two  three"},
      {"alt+b to the start", {typed("one two"), altTyped("b"), altTyped("b"), altTyped("b")}, "|one two"},
  });
}

TEST(TextFieldKeys, DeleteByCharacterWordAndLine) {
  runCases({
      {"backspace", {typed("abc"), key("backspace")}, "ab|"},
      {"ctrl+h", {typed("abc"), key("left"), key("ctrl+h")}, "a|c"},
      {"backspace at the start", {typed("abc"), key("home"), key("backspace")}, "|abc"},
      {"delete", {typed("abc"), key("home"), key("delete")}, "|bc"},
      {"ctrl+d", {typed("abc"), key("left"), key("ctrl+d")}, "ab|"},
      {"delete at the end", {typed("abc"), key("delete")}, "abc|"},
      {"ctrl+w keeps the space before the word", {typed("hello world"), key("left"), key("left"), key("left"),
                                                  key("ctrl+w")},
       "hello |rld"},
      {"ctrl+w takes the spaces up to the cursor", {typed("foo   bar  "), key("ctrl+w")}, "foo   |"},
      {"alt+backspace twice", {typed("foo bar"), alt("backspace"), alt("backspace")}, "|"},
      {"alt+d takes the character, spaces and the next word", {typed("one two three"), key("home"), alt("right"),
                                                               altTyped("d")},
       "one| three"},
      {"alt+delete inside a word", {typed("one two"), key("home"), key("right"), alt("delete")}, "o| two"},
      {"alt+d at the end", {typed("one"), altTyped("d")}, "one|"},
      {"ctrl+k", {typed("abcdef"), key("left"), key("left"), key("ctrl+k")}, "abcd|"},
      {"ctrl+u", {typed("abcdef"), key("left"), key("left"), key("ctrl+u")}, "|ef"},
  });
}

TEST(TextFieldKeys, SuggestionAndOtherKeysChangeNothing) {
  runCases({
      {"no suggestions", {typed("ab"), key("left"), key("tab"), key("up"), key("down"), key("ctrl+p"), key("ctrl+n")},
       "a|b"},
      {"keys that carry no characters", {typed("ab"), key("enter"), key("ctrl+j"), alt("enter"), key("esc")}, "ab|"},
      {"alt with a character inserts it", {typed("ab"), altTyped("x")}, "abx|"},
  });
}

TEST(TextFieldKeys, InsertsCleanedTextAtTheCursor) {
  runCases({
      {"in the middle", {typed("ac"), key("left"), typed("b")}, "ab|c"},
      {"wide characters", {typed("日本"), key("left"), typed("語")}, "日語|本"},
      {"line breaks and tabs become spaces", {pasted("a\tb\r\nc\n")}, "a b  c |"},
      {"control characters and bad bytes go", {typed("a\x01\x1b" "b\x7f\u0085\xff" "c\uFFFD")}, "abc|"},
      {"a pasted binding is text", {pasted("ctrl+w")}, "ctrl+w|"},
  });
}

TEST(TextFieldKeys, StopsAtTheCharacterLimit) {
  const std::string ninetyFive(95, 'x');
  runCases({
      {"typing past the limit", {typed("abcd"), typed("e"), typed("f")}, "abcde|"},
      {"paste cut to the room", {typed("ab"), key("home"), pasted("1\t345678")}, "1 3|ab"},
      {"cleaning before cutting", {typed("a\x01\x02" "bcdefg")}, "abcde|"},
  },
           5);
  TextField field = focusedField();
  field.setCharLimit(100);
  field.update(typed(ninetyFive));
  field.update(pasted("\x01one two\n"));
  EXPECT_EQ(field.value(), ninetyFive + "one t");
}

TEST(TextFieldKeys, IgnoredWithoutFocus) {
  TextField field;
  EXPECT_FALSE(field.update(typed("a")));
  EXPECT_FALSE(field.update(PasteMsg{"b"}));
  EXPECT_EQ(field.value(), "");
}

TEST(TextFieldValue, SetValueCleansCutsAndMovesTheCursorToTheEnd) {
  TextField field = focusedField();
  field.setCharLimit(4);
  field.setValue("a\tbcdef");
  EXPECT_EQ(withCursor(field), "a bc|");
  field.setValue("");
  EXPECT_EQ(withCursor(field), "|");
}

TEST(TextFieldCursor, RestartsBlinkingOnlyWhenTheCursorMoves) {
  TextField field = focusedField();
  field.update(BlinkMsg{field.cursor().id(), field.cursor().generation()});
  ASSERT_FALSE(field.cursor().shown());
  const int generation = field.cursor().generation();

  EXPECT_TRUE(field.update(typed("ab")));
  EXPECT_TRUE(field.cursor().shown());
  EXPECT_EQ(field.cursor().generation(), generation + 1);

  EXPECT_FALSE(field.update(key("home")) == nullptr);
  EXPECT_EQ(field.cursor().generation(), generation + 2);
  // Deleting under the cursor leaves it where it is: the blink goes on.
  EXPECT_FALSE(field.update(key("delete")));
  EXPECT_FALSE(field.update(key("left")));
  EXPECT_EQ(field.cursor().generation(), generation + 2);
}

TEST(TextFieldPaste, CtrlVReadsTheClipboardAndInsertsIt) {
  TextField field = focusedField();
  field.setCharLimit(100);
  field.setClipboardReaders({{"printf", "%s", "/tmp/my app.apk\n"}});
  field.update(typed("x"));
  const Cmd paste = field.update(key("ctrl+v"));
  ASSERT_TRUE(paste);
  EXPECT_EQ(field.value(), "x");
  const Msg result = paste();
  ASSERT_NE(std::any_cast<PasteMsg>(&result), nullptr);
  EXPECT_TRUE(field.update(result));
  EXPECT_EQ(withCursor(field), "x/tmp/my app.apk |");
}

TEST(TextFieldPaste, KeepsAFailedPastesErrorOutOfSight) {
  TextField field = focusedField();
  field.setWidth(50);
  field.setClipboardReaders({{"false"}});
  field.update(typed("ab"));
  const std::string before = field.view(ColorDepth::kTrueColor);
  const Msg result = field.update(key("ctrl+v"))();
  ASSERT_NE(std::any_cast<PasteErrorMsg>(&result), nullptr);
  EXPECT_FALSE(field.update(result));
  EXPECT_EQ(field.pasteError(), "cannot read the clipboard: false: exit status 1");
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

TEST(TextFieldView, DrawsThePlaceholderWithTheCursorOnItsFirstCharacter) {
  TextField field = screenField();
  const std::string rest = "ress Enter to enter file path...";
  EXPECT_EQ(field.view(ColorDepth::kTrueColor),
            "> \x1b[7mP\x1b[0m\x1b[38;5;240m" + rest + "\x1b[0m" + spaces(15));
  EXPECT_EQ(field.view(ColorDepth::kAnsi16), "> \x1b[7mP\x1b[0m\x1b[90m" + rest + "\x1b[0m" + spaces(15));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> P" + rest + spaces(15));
  hideCursor(field);
  EXPECT_EQ(field.view(ColorDepth::kAnsi256),
            "> \x1b[38;5;240mP\x1b[0m\x1b[38;5;240m" + rest + "\x1b[0m" + spaces(15));
}

TEST(TextFieldView, CutsALongPlaceholderWithAnEllipsis) {
  TextField field = screenField();
  field.setPlaceholder("P" + std::string(60, 'a'));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> P" + std::string(46, 'a') + "…");
  field.setPlaceholder("P" + std::string(47, 'a'));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> P" + std::string(47, 'a'));
}

TEST(TextFieldView, DrawsTheValueWithTheCursorCellAndPadsTo51Cells) {
  TextField field = screenField();
  field.update(typed("abc"));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> abc\x1b[7m \x1b[0m" + spaces(47));
  field.update(key("left"));
  field.update(key("left"));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> a\x1b[7mb\x1b[0mc" + spaces(48));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> abc" + spaces(48));
  hideCursor(field);
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> abc" + spaces(48));
}

TEST(TextFieldView, ScrollsALongValueThroughAWindow) {
  TextField field = screenField();
  std::string value;
  for (int i = 0; i < 60; ++i) value += static_cast<char>('A' + i % 26);
  field.update(typed(value));
  const std::string rev = "\x1b[7m";
  const std::string off = "\x1b[0m";
  // Cursor at the end: the last 50 characters and the cursor cell.
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> " + value.substr(10) + rev + " " + off);
  // Moving inside the window keeps it; the line still takes 51 cells.
  for (int i = 0; i < 5; ++i) field.update(key("left"));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor),
            "> " + value.substr(10, 45) + rev + value[55] + off + value.substr(56) + " ");
  // Before the window: it starts at the cursor and takes 51 cells.
  field.update(key("home"));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> " + rev + value[0] + off + value.substr(1, 50));
  // Past its end: it ends at the cursor again.
  field.update(key("end"));
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> " + value.substr(10) + rev + " " + off);
  // Shrinking to fit shows the whole value again.
  field.update(key("home"));
  for (int i = 0; i < 20; ++i) field.update(key("delete"));
  EXPECT_EQ(field.view(ColorDepth::kNone), "> " + value.substr(20) + spaces(11));
}

TEST(TextFieldView, CountsWideCharactersInTheWindow) {
  TextField field = screenField();
  std::string value;
  for (int i = 0; i < 30; ++i) value += "中";
  field.update(typed(value));
  std::string last25;
  for (int i = 0; i < 25; ++i) last25 += "中";
  EXPECT_EQ(field.view(ColorDepth::kNone), "> " + last25 + " ");
  field.update(key("home"));
  // A 26th character would take the window to 52 cells; 25 take 50, padded by one.
  EXPECT_EQ(field.view(ColorDepth::kTrueColor), "> \x1b[7m中\x1b[0m" + last25.substr(3) + " ");
}

}  // namespace
}  // namespace tui
