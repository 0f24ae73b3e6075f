#include "support/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace support {
namespace {

Result<int> parseDigit(char c) {
  if (c < '0' || c > '9') return Error(std::string("not a digit: ") + c);
  return c - '0';
}

/// Two digits as a number, through the early-return helpers.
Result<int> parseTwoDigits(const std::string& text) {
  DROVIX_ASSIGN_OR_RETURN(const int tens, parseDigit(text.at(0)).withPrefix("tens"));
  DROVIX_ASSIGN_OR_RETURN(const int ones, parseDigit(text.at(1)));
  return tens * 10 + ones;
}

Status checkTwoDigits(const std::string& text) {
  DROVIX_TRY(parseTwoDigits(text));
  return {};
}

TEST(ResultTest, CarriesAValueOrAnError) {
  const Result<int> value = 42;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 42);

  const Result<std::string> failed = Error("boom");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "boom");

  Result<std::unique_ptr<int>> moveOnly = std::make_unique<int>(7);
  std::unique_ptr<int> taken = *std::move(moveOnly);
  EXPECT_EQ(*taken, 7);
}

TEST(ResultTest, StatusOkMeansSuccess) {
  const Status success;
  EXPECT_TRUE(success.ok());
  const Status failure = Error("no");
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error().message(), "no");
}

TEST(ResultTest, PrefixesOnlyFailures) {
  EXPECT_EQ(*Result<int>(1).withPrefix("p"), 1);
  EXPECT_EQ(Result<int>(Error("cause")).withPrefix("step").error().message(), "step: cause");
  EXPECT_TRUE(Status().withPrefix("p").ok());
  EXPECT_EQ(Status(Error("cause")).withPrefix("step").error().message(), "step: cause");
}

TEST(ResultTest, EarlyReturnHelpersPassTheFirstFailureOn) {
  struct Case {
    std::string text;
    std::string want;  // the value, or the error's text
  };
  const Case cases[] = {{"42", "42"}, {"x2", "tens: not a digit: x"}, {"4y", "not a digit: y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<int> parsed = parseTwoDigits(c.text);
    EXPECT_EQ(parsed.ok() ? std::to_string(*parsed) : parsed.error().message(), c.want);
    const Status checked = checkTwoDigits(c.text);
    EXPECT_EQ(checked.ok(), parsed.ok());
  }
}

}  // namespace
}  // namespace support
