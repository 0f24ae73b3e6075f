#include "tui/runtime/input_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace tui {
namespace {

/// One key as "kind 'runes' +alt +paste", the parts that apply; the kind
/// with its Ctrl and Shift ("ctrl+shift+up").
std::string describe(const KeyMsg& k) {
  KeyMsg withoutAlt = k;
  withoutAlt.modifiers &= static_cast<Modifiers>(~kAlt);
  std::string s = k.kind == KeyKind::kRunes ? "runes '" + k.runes + "'" : withoutAlt.name();
  if (k.alt()) s += " +alt";
  if (k.paste) s += " +paste";
  return s;
}

/// In a case's chunks: the wait for the rest of a key ran out there (a
/// read never gives nothing).
const std::string kWaitOver;

struct Case {
  /// Also what GoogleTest lists as the case's value: no square bracket or
  /// semicolon, which CMake before 3.23 reads as list syntax in that listing,
  /// so that ctest cannot read the test list.
  const char* name;
  std::vector<std::string> chunks;  ///< as separate reads, or kWaitOver
  std::vector<std::string> keys;
};

// Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
// clang-format off
const Case kCases[] = {
    // Characters.
    {"ascii letters are one key each", {"ab"}, {"runes 'a'", "runes 'b'"}},
    {"space is a character", {" "}, {"runes ' '"}},
    {"multi-byte characters", {"é漢🎉"}, {"runes 'é'", "runes '漢'", "runes '🎉'"}},
    {"a character cut by the read is joined", {"\xe6\xbc", "\xa2x"}, {"runes '漢'", "runes 'x'"}},
    {"a cut character whose rest never came", {"\xe6\xbc", kWaitOver, "x"},
     {"runes '\xef\xbf\xbd'", "runes '\xef\xbf\xbd'", "runes 'x'"}},
    {"an invalid byte becomes U+FFFD", {"\xff" "a"}, {"runes '\xef\xbf\xbd'", "runes 'a'"}},

    // Control bytes.
    {"ctrl+c", {"\x03"}, {"ctrl+c"}},
    {"ctrl+a and ctrl+z", {"\x01\x1a"}, {"ctrl+a", "ctrl+z"}},
    {"tab enter backspace", {"\t\r\x7f"}, {"tab", "enter", "backspace"}},
    {"byte 8 is ctrl+h", {"\x08"}, {"ctrl+h"}},
    {"a line feed is ctrl+j, not enter", {"\n"}, {"ctrl+j"}},
    {"ctrl+@ and the punctuation controls", {std::string("\0\x1c\x1d\x1e\x1f", 5)},
     {"ctrl+@", "ctrl+\\", "ctrl+]", "ctrl+^", "ctrl+_"}},
    {"ctrl+w ctrl+k ctrl+u ctrl+v", {"\x17\x0b\x15\x16"}, {"ctrl+w", "ctrl+k", "ctrl+u", "ctrl+v"}},

    // Escape.
    {"a lone escape is esc once the wait is over", {"\x1b", kWaitOver}, {"esc"}},
    {"bytes after the wait are keys of their own", {"\x1b", kWaitOver, "[D"}, {"esc", "runes '['", "runes 'D'"}},
    {"the wait is over with nothing held", {"a", kWaitOver, "b"}, {"runes 'a'", "runes 'b'"}},
    {"escape escape is alt+esc", {"\x1b\x1b", kWaitOver}, {"esc +alt"}},
    {"escape escape then more is alt+esc", {"\x1b\x1b" "x"}, {"esc +alt", "runes 'x'"}},
    {"alt+letter", {"\x1b" "f"}, {"runes 'f' +alt"}},
    {"alt+multi-byte character", {"\x1b" "é"}, {"runes 'é' +alt"}},
    {"alt+backspace", {"\x1b\x7f"}, {"backspace +alt"}},
    {"alt+enter is enter with alt", {"\x1b\r"}, {"enter +alt"}},
    {"enter read within the wait after escape is alt+enter", {"\x1b", "\r"}, {"enter +alt"}},
    {"alt+ctrl+c keeps the type", {"\x1b\x03"}, {"ctrl+c +alt"}},
    {"alt+left bracket typed alone", {"\x1b[", kWaitOver}, {"runes '[' +alt"}},
    {"alt+O typed alone", {"\x1bO", kWaitOver}, {"runes 'O' +alt"}},

    // Keys cut by the read after their escape byte.
    {"escape then the rest of an arrow", {"\x1b", "[D"}, {"left"}},
    {"escape bracket then the rest of an arrow", {"\x1b[", "D"}, {"left"}},
    {"escape then the rest of an ss3 arrow", {"\x1b", "OD"}, {"left"}},
    {"escape then the rest of home end delete", {"\x1b", "[H\x1b", "[F\x1b", "[3~"}, {"home", "end", "delete"}},
    {"escape escape then the rest of alt+arrow", {"\x1b\x1b", "[D"}, {"left +alt"}},
    {"escape then the letter of alt+letter", {"\x1b", "f"}, {"runes 'f' +alt"}},
    {"escape then the rest of a paste start", {"\x1b", "[200~ab\x1b[201~"}, {"runes 'ab' +paste"}},
    {"a cut sequence whose rest never came", {"\x1b[1", kWaitOver, "x"},
     {"runes '[' +alt", "runes '1'", "runes 'x'"}},
    {"a cut ss3 sequence whose rest never came", {"\x1bO5", kWaitOver}, {"runes 'O' +alt", "runes '5'"}},

    // CSI.
    {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {"up", "down", "right", "left"}},
    {"home and end as letters", {"\x1b[H\x1b[F"}, {"home", "end"}},
    {"tilde keys", {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"},
     {"home", "insert", "delete", "end", "pgup", "pgdown", "home", "end"}},
    {"function keys", {"\x1b[15~\x1b[24~\x1b[1;2P"}, {"f5", "f12", "shift+f1"}},
    {"ctrl+left and ctrl+right", {"\x1b[1;5D\x1b[1;5C"}, {"ctrl+left", "ctrl+right"}},
    {"shift+up", {"\x1b[1;2A"}, {"shift+up"}},
    {"alt+left is left with alt", {"\x1b[1;3D"}, {"left +alt"}},
    {"ctrl+shift+alt+right", {"\x1b[1;8C"}, {"ctrl+shift+right +alt"}},
    {"alt+delete", {"\x1b[3;3~"}, {"delete +alt"}},
    {"ctrl+delete", {"\x1b[3;5~"}, {"ctrl+delete"}},
    {"shift+tab", {"\x1b[Z"}, {"shift+tab"}},
    {"escape-prefixed arrow is alt+arrow", {"\x1b\x1b[D"}, {"left +alt"}},
    {"rxvt shift+arrow", {"\x1b[a"}, {"shift+up"}},
    {"unknown sequences vanish", {"\x1b[99~x\x1b[<0;1;2Mx\x1b[Ix"}, {"runes 'x'", "runes 'x'", "runes 'x'"}},
    {"a sequence cut by the read is joined", {"\x1b[1;", "5D"}, {"ctrl+left"}},
    {"a broken sequence gives its bytes back", {"\x1b[1\x03"}, {"runes '[' +alt", "runes '1'", "ctrl+c"}},

    // SS3 (application cursor keys).
    {"ss3 arrows", {"\x1bOA\x1bOD"}, {"up", "left"}},
    {"ss3 home end f1", {"\x1bOH\x1bOF\x1bOP"}, {"home", "end", "f1"}},
    {"ss3 with modifier", {"\x1bO5C"}, {"ctrl+right"}},
    {"rxvt ctrl+arrow", {"\x1bOd"}, {"ctrl+left"}},
    {"keypad enter", {"\x1bOM"}, {"enter"}},

    // Bracketed paste.
    {"a paste is one key", {"\x1b[200~hello world\x1b[201~"}, {"runes 'hello world' +paste"}},
    {"a paste keeps its line breaks", {"\x1b[200~a\rb\nc\x1b[201~"}, {"runes 'a\rb\nc' +paste"}},
    {"escape bytes inside a paste are text", {"\x1b[200~a\x1b[Ab\x1b[201~"}, {"runes 'a\x1b[Ab' +paste"}},
    {"keys around a paste", {"x\x1b[200~y\x1b[201~z"}, {"runes 'x'", "runes 'y' +paste", "runes 'z'"}},
    {"a paste split over reads", {"\x1b[200~one\r", "two", "\x1b[201~"}, {"runes 'one\rtwo' +paste"}},
    {"a paste whose start marker is cut", {"\x1b[20", "0~ab\x1b[201~"}, {"runes 'ab' +paste"}},
    {"a paste whose end marker is cut", {"\x1b[200~ab\x1b[2", "01~c"}, {"runes 'ab' +paste", "runes 'c'"}},
    {"a paste of marker-like text", {"\x1b[200~\x1b[2x", "\x1b[201~"}, {"runes '\x1b[2x' +paste"}},
    {"an empty paste gives no key", {"\x1b[200~\x1b[201~"}, {}},
    {"invalid UTF-8 in a paste", {"\x1b[200~a\xffz\x1b[201~"}, {"runes 'a\xef\xbf\xbdz' +paste"}},
    {"a paste is no key to wait for", {"\x1b[200~a\x1b", kWaitOver, "b\x1b[2", kWaitOver, "01~"},
     {"runes 'a\x1b" "b' +paste"}},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InputParserTest : public ::testing::TestWithParam<Case> {};

TEST_P(InputParserTest, BytesGiveKeys) {
  InputParser parser;
  std::vector<std::string> got;
  for (const std::string& chunk : GetParam().chunks) {
    // Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
    // clang-format off
    for (const KeyMsg& k : chunk == kWaitOver ? parser.flush() : parser.feed(chunk)) got.push_back(describe(k));
  }
  EXPECT_EQ(got, GetParam().keys);
  EXPECT_FALSE(parser.holdsIncompleteKey());
}

INSTANTIATE_TEST_SUITE_P(Table, InputParserTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

TEST(InputParserWaitTest, HoldsAnIncompleteKeyUntilItsRestOrTheEndOfTheWait) {
  const struct {
    const char* bytes;
    bool holds;
  } cases[] = {
      {"\x1b", true},
      {"\x1b[", true},
      {"\x1b[1;5", true},
      {"\x1bO", true},
      {"\x1b\x1b", true},
      {"\xe6\xbc", true},
      {"a\x1b[D", false},
      {"\x1b[200~a", false},
      {"\x1b[200~a\x1b[20", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    InputParser parser;
    (void)parser.feed(c.bytes);
    EXPECT_EQ(parser.holdsIncompleteKey(), c.holds);
    (void)parser.flush();
    EXPECT_FALSE(parser.holdsIncompleteKey());
  }
}

TEST(InputParserNamesTest, KeyNamesMatchTheEditingBindings) {
  InputParser parser;
  std::vector<std::string> names;
  for (const KeyMsg& k : parser.feed("\x1b[1;3C\x1b" "b\x1b\x7f\x1b[3;3~\x1b" "d\x1b\x1b")) names.push_back(k.name());
  for (const KeyMsg& k : parser.flush()) names.push_back(k.name());
  // clang-format on
  EXPECT_EQ(names, (std::vector<std::string>{"alt+right", "alt+b", "alt+backspace", "alt+delete", "alt+d", "alt+esc"}));
}

TEST(InputParserNamesTest, PasteNameNeverMatchesABinding) {
  InputParser parser;
  const auto keys = parser.feed("\x1b[200~ctrl+c\x1b[201~");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name(), "[ctrl+c]");
}

}  // namespace
}  // namespace tui
