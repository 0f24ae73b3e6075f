#include "file_name.h"

#include <gtest/gtest.h>

namespace drovix::release_service {
namespace {

TEST(FileNameTest, NamesOfOneComponentInUtf8AreAccepted) {
  const std::vector<std::string> names = {"app.apk", "App Release (3).AAB", "приложение.ipa", "a",
                                          "..apk",   std::string(255, 'n')};
  for (const auto& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_TRUE(checkFileName(name).ok()) << checkFileName(name).error().message();
  }
}

TEST(FileNameTest, NamesThatAreNotOneSafeComponentAreRefused) {
  // A table laid out by hand, in columns.
  // clang-format off
  const std::vector<std::string> names = {
      "", ".", "..", "../app.apk", "/etc/passwd", "builds/app.apk", "builds\\app.apk",
      std::string("app\0.apk", 8), "app\r\n.apk", "app\x1b[2J.apk", "app\x7f.apk",
      "app\xff.apk", "\xc0\xae\xc0\xae", "\xed\xa0\x80.apk", std::string(256, 'n')};
  // clang-format on
  for (const auto& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_FALSE(checkFileName(name).ok());
  }
}

TEST(FileNameTest, ContentDispositionGivesAnAsciiFallbackAndTheExactNameEncoded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"app.apk", "attachment; filename=\"app.apk\"; filename*=UTF-8''app.apk"},
      {"my app (2).apk", "attachment; filename=\"my app (2).apk\"; filename*=UTF-8''my%20app%20%282%29.apk"},
      {"é.ipa", "attachment; filename=\"__.ipa\"; filename*=UTF-8''%C3%A9.ipa"},
      {"say \"hi\";x.apk", "attachment; filename=\"say _hi_;x.apk\"; filename*=UTF-8''say%20%22hi%22%3Bx.apk"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(contentDisposition(name), value);
  }
}

}  // namespace
}  // namespace drovix::release_service
