#include "base/path.h"

#include <gtest/gtest.h>

namespace drovix {
namespace {

TEST(BaseNameTest, TakesTheLastElement) {
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"./builds/app.apk", "app.apk"},
      {"app.apk", "app.apk"},
      {"/abs/dir/ÄPP.ipa", "ÄPP.ipa"},
      {"dir/sub/", "sub"},
      {"dir//", "dir"},
      {"", "."},
      {"/", "/"},
      {"///", "/"},
      {"a\\b.apk", "a\\b.apk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(baseName(c.path), c.want);
  }
}

}  // namespace
}  // namespace drovix
