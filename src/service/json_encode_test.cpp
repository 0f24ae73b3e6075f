#include "service/json_encode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace drovix {
namespace {

TEST(JsonEncodeTest, WritesMembersInKeyOrderWithoutBlanks) {
  EXPECT_EQ(encodeJson({{"fileSize", std::int64_t{1048576}}, {"fileName", "app.apk"}}),
            R"({"fileName":"app.apk","fileSize":1048576})");
  EXPECT_EQ(encodeJson({{"apkUrlUUID", "0b7c-id"}}), R"({"apkUrlUUID":"0b7c-id"})");
  EXPECT_EQ(encodeJson({{"b", std::int64_t{-3}}, {"B", std::int64_t{0}}, {"a", ""}}), R"({"B":0,"a":"","b":-3})");
  EXPECT_EQ(encodeJson({}), "{}");
}

TEST(JsonEncodeTest, EscapesTextExactly) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"<a & b>", R"("\u003ca \u0026 b\u003e")"},
      {"del\x7f", "\"del\x7f\""},
      {"/slash'quote", "\"/slash'quote\""},
      {"naïve 名前 🎉 \xef\xbf\xbd", "\"naïve 名前 🎉 \xef\xbf\xbd\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
      {"overlong \xc0\xaf", R"("overlong \ufffd\ufffd")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
      {"too big \xf4\x90\x80\x80", R"("too big \ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeJsonString(c.in), c.want) << c.in;
}

TEST(JsonEncodeTest, OutputDecodesBackToTheInput) {
  const std::string name = "we\"ird <name> & \\ \t\n 名前 \xe2\x80\xa8.apk";
  const auto decoded =
      nlohmann::json::parse(encodeJson({{"fileName", name}, {"fileSize", std::int64_t{9007199254740993}}}));
  EXPECT_EQ(decoded["fileName"], name);
  EXPECT_EQ(decoded["fileSize"].get<std::int64_t>(), 9007199254740993);
}

}  // namespace
}  // namespace drovix
