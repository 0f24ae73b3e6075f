#include "screen/upload_screen.h"
#include "screen_test_support.h"

namespace drovix {
namespace {

using namespace screen_testing;
using tui::ColorDepth;

using StartTest = ScreenFixture;

TEST_F(StartTest, StartStatesWithAndWithoutPath) {
  const UploadScreen without = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_FALSE(without.promptUp);
  EXPECT_EQ(without.upload, UploadState::kNone);
  EXPECT_EQ(without.statusText(), kStatusKeyDetected);
  EXPECT_TRUE(without.field.focused());
  EXPECT_TRUE(without.field.cursor().shown());

  const UploadScreen with = makeUploadScreen("key", "./good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_FALSE(with.promptUp);
  EXPECT_EQ(with.upload, UploadState::kRunning);
  EXPECT_FALSE(with.pathTyped);
  EXPECT_TRUE(with.uploading());
  EXPECT_EQ(with.statusText(), kStatusStarting);
  EXPECT_EQ(with.filePath, "./good.apk");
  EXPECT_FALSE(with.failure);
  EXPECT_EQ(with.bar.shown(), 0.0);
}

TEST_F(StartTest, InitChecksAPathGivenAtStartOnly) {
  UploadScreen idle = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_EQ(kindsOf(idle.init()), (CmdKinds{CmdKind::kBlinkTimer, CmdKind::kStartBlink}));  // focus, blink
  EXPECT_FALSE(idle.failure);

  UploadScreen good = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_EQ(kindsOf(good.init()), (CmdKinds{CmdKind::kBlinkTimer, CmdKind::kUpload, CmdKind::kWaitForProgress}));
  EXPECT_EQ(good.upload, UploadState::kRunning);
  EXPECT_EQ(good.statusText(), kStatusStarting);

  UploadScreen bad = makeUploadScreen("key", "notes.zip", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_EQ(kindsOf(bad.init()), CmdKinds{});
  EXPECT_FALSE(bad.promptUp);
  EXPECT_EQ(bad.upload, UploadState::kFailed);
  EXPECT_EQ(bad.statusText(), kStatusValidationFailed);
  EXPECT_FALSE(bad.uploading());
  ASSERT_TRUE(bad.failure);
  EXPECT_EQ(bad.failure->step, FailedStep::kCheck);
  EXPECT_EQ(bad.failure->error.message(), "invalid file extension .zip: must be .apk, .aab, or .ipa");
}

}  // namespace
}  // namespace drovix
