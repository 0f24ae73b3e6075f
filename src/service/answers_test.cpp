#include "service/answers.h"

#include <gtest/gtest.h>

namespace drovix {
namespace {

TEST(SignedUrlAnswerTest, DecodesTheFirstValueByTheRules) {
  struct Case {
    std::string body;
    std::string url, id;  // when it decodes
    bool fails = false;
  };
  const Case cases[] = {
      {R"({"url":"https://s/u?sig=1","id":"abc"})", "https://s/u?sig=1", "abc"},
      {R"({"URL":"u","ID":"i","extra":{"url":"nested"},"list":[1,"x"]})", "u", "i"},
      {R"({"Url":"first","url":"second","iD":"i"})", "second", "i"},
      {R"({"url":"kept","URL":null,"id":null})", "kept", ""},
      {R"({"url":"u","id":"i"} trailing {garbage)", "u", "i"},
      {R"(  {"url":"\u0041\n","id":"\"q\""})", "A\n", "\"q\""},
      {"null", "", ""},
      {"null and more", "", ""},
      {"{}", "", ""},
      {R"({"url":5,"id":"i"})", "", "", true},
      {R"({"url":"u","id":true})", "", "", true},
      {R"({"url":{"a":1},"id":"i"})", "", "", true},
      {R"({"url":["u"],"id":"i"})", "", "", true},
      {"[]", "", "", true},
      {"\"text\"", "", "", true},
      {"42", "", "", true},
      {"", "", "", true},
      {"  \n", "", "", true},
      {R"({"url":"u",)", "", "", true},
      {"<html>", "", "", true},
      {R"({"url":"u","id":"i","size":-1e999})", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Result<SignedUrlAnswer> decoded = decodeSignedUrlAnswer(c.body);
    if (c.fails) {
      EXPECT_FALSE(decoded.ok());
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error().message();
    EXPECT_EQ(decoded->url, c.url);
    EXPECT_EQ(decoded->id, c.id);
  }
}

TEST(SignedUrlAnswerTest, EmptyBodyIsEndOfFile) { EXPECT_EQ(decodeSignedUrlAnswer("").error().message(), "EOF"); }

TEST(ReleaseAnswerTest, PicksTheShareUrlByTheRules) {
  struct Case {
    std::string body;
    std::string url;  // when it decodes
    bool fails = false;
  };
  const Case cases[] = {
      {R"({"data":{"url":"https://share/x"}})", "https://share/x"},
      {R"({"url":"top","data":{"url":"inner"}})", "top"},
      {R"({"url":"","data":{"url":"inner"}})", ""},
      {R"({"url":5,"data":{"url":"inner"}})", "inner"},
      {R"({"url":null,"data":{"url":"inner"}})", "inner"},
      {R"({"URL":"caps","data":{"URL":"caps"}})", ""},
      {R"({"data":["url"]})", ""},
      {R"({"data":"url"})", ""},
      {R"({"data":{"url":1}})", ""},
      {R"({"url":"first","url":"last"})", "last"},
      {" null\n", ""},
      {"{}", ""},
      {R"({"data":{"url":"u"}} trailing)", "", true},
      {"", "", true},
      {"[1]", "", true},
      {"\"https://share/x\"", "", true},
      {"{", "", true},
      {R"({"data":{"url":"u"},"size":1e999})", "", true},
      {"[[[5e483", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Result<std::string> url = shareUrlFromReleaseAnswer(c.body);
    if (c.fails) {
      EXPECT_FALSE(url.ok());
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(*url, c.url);
  }
}

}  // namespace
}  // namespace drovix
