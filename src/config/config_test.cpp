#include "config/config.h"

#include <gtest/gtest.h>

#include "config/embedded_config.h"

namespace drovix {
namespace {

TEST(ConfigTest, EmbeddedDocumentIsTwoLinesAndDecodesToTheBuiltInBaseURL) {
  EXPECT_EQ(kEmbeddedConfig, std::string("drovixBaseURL: \"") + DROVIX_EXPECTED_BASE_URL + "\"\napiToken: \"\"\n");
  EXPECT_EQ(LoadConfig().BaseURL, DROVIX_EXPECTED_BASE_URL);
}

TEST(ConfigTest, DecodesLenientlyAndReportsTheReadersErrors) {
  struct Case {
    std::string document;
    std::string wantUrl;    // when it decodes
    bool wantError = false;
  };
  const Case cases[] = {
      {"drovixBaseURL: \"https://h/api/v1/dx\"\napiToken: \"\"\n", "https://h/api/v1/dx"},
      {"apiToken: secret\nother: [1, 2]\ndrovixBaseURL: plain\n", "plain"},
      {"drovixbaseurl: \"wrong case\"\n", ""},
      {"", ""},
      {"drovixBaseURL: [a, b]\n", "", true},
      {"drovixBaseURL: [unclosed\n", "", true},
      {"- a list\n", "", true},
  };
  for (const auto& c : cases) {
    auto decoded = decodeConfig(c.document);
    if (c.wantError) {
      EXPECT_TRUE(std::holds_alternative<Error>(decoded)) << c.document;
    } else {
      ASSERT_TRUE(std::holds_alternative<Config>(decoded)) << c.document << std::get<Error>(decoded).message();
      EXPECT_EQ(std::get<Config>(decoded).BaseURL, c.wantUrl);
    }
  }
}

}  // namespace
}  // namespace drovix
