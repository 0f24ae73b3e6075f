// The test build of drovix against the shipped program: only the test build
// takes a service address or time-outs from the environment.

#include <gtest/gtest.h>

#include "headless_fixture.h"

namespace drovix::test_support {
namespace {

TEST(TestBuildTest, OnlyTheTestBuildNamesTheTestSettings) {
  struct Case {
    std::string binary;
    bool readsTestSettings;
  };
  const Case cases[] = {{DROVIX_BIN, false}, {DROVIX_TEST_BUILD_BIN, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary);
    const std::string program = readFile(c.binary);
    ASSERT_FALSE(program.empty());
    for (const auto& variable : {kServiceUrlVariable, kKeyCheckTimeoutVariable, kUploadTimeoutVariable}) {
      SCOPED_TRACE(variable);
      EXPECT_EQ(program.find(variable) != std::string::npos, c.readsTestSettings);
    }
  }
}

TEST(TestBuildTest, RefusesToStartWithoutAUsableAddressOrWithABadTimeOut) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string err;
  };
  const std::string needsAddress = "test build of drovix: " + kServiceUrlVariable + " must hold the service address\n";
  const Case cases[] = {
      {"no address", {}, needsAddress},
      {"an empty address", {{kServiceUrlVariable, ""}}, needsAddress},
      {"a quote in the address",
       {{kServiceUrlVariable, "http://127.0.0.1:1/\"x"}},
       "test build of drovix: " + kServiceUrlVariable + " must not hold a double quote, a backslash or a line break\n"},
      {"a time-out that is no number",
       {{kServiceUrlVariable, "http://127.0.0.1:1/x"}, {kKeyCheckTimeoutVariable, "1s"}},
       "test build of drovix: " + kKeyCheckTimeoutVariable + " must be whole seconds from 1 to 3600\n"},
      {"a time-out of zero",
       {{kServiceUrlVariable, "http://127.0.0.1:1/x"}, {kUploadTimeoutVariable, "0"}},
       "test build of drovix: " + kUploadTimeoutVariable + " must be whole seconds from 1 to 3600\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = runProgram(DROVIX_TEST_BUILD_BIN, {"help"}, c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace drovix::test_support
