#include "config/config.h"

#include <gtest/gtest.h>

#include "config/embedded_config.h"

namespace drovix {
namespace {

TEST(ConfigTest, EmbeddedDocumentIsTwoLinesAndDecodesToTheBuiltInBaseUrl) {
  EXPECT_EQ(kEmbeddedConfig, std::string("drovixBaseURL: \"") + DROVIX_EXPECTED_BASE_URL + "\"\napiToken: \"\"\n");
  EXPECT_EQ(loadConfig().baseUrl, DROVIX_EXPECTED_BASE_URL);
}

TEST(ConfigTest, TheKeyCheckMayTakeFiveSecondsAndEachUploadRequestTenMinutes) {
  EXPECT_EQ(kKeyCheckTimeout, std::chrono::seconds(5));
  EXPECT_EQ(kUploadRequestTimeout, std::chrono::minutes(10));
}

TEST(ConfigTest, DecodesLenientlyAndReportsTheReadersErrors) {
  struct Case {
    std::string document;
    std::string wantUrl;  // when it decodes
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
    SCOPED_TRACE(c.document);
    Result<Config> decoded = decodeConfig(c.document);
    if (c.wantError) {
      EXPECT_FALSE(decoded.ok());
    } else {
      ASSERT_TRUE(decoded.ok()) << decoded.error().message();
      EXPECT_EQ(decoded->baseUrl, c.wantUrl);
    }
  }
}

}  // namespace
}  // namespace drovix
