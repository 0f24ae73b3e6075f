#include <memory>

#include "screen/commands.h"
#include "screen/upload_screen.h"
#include "tui/runtime/key.h"

namespace drovix {

tui::Cmd UploadScreen::update(const tui::Msg& msg) {
  if (const auto* progress = std::any_cast<UploadProgress>(&msg)) {
    return tui::batch({bar.setFraction(progress->fraction), waitForMoreProgress(*progress)});
  }
  if (std::any_cast<tui::FrameMsg>(&msg)) return bar.update(msg);
  if (const auto* finished = std::any_cast<UploadFinished>(&msg)) return onUploadFinished(*finished);
  if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
    // With Alt held or not.
    if (key->kind == tui::KeyKind::kCtrlC || key->kind == tui::KeyKind::kEsc) return tui::quit();
    if (key->kind == tui::KeyKind::kEnter) return onEnter(msg);
  }
  return field.update(msg);
}

tui::Cmd UploadScreen::onUploadFinished(const UploadFinished& finished) {
  const bool atPrompt = fieldTakesPath();
  if (!finished.shareUrl.ok()) {
    failure = Failure{FailedStep::kUpload, finished.shareUrl.error()};
    phase = atPrompt ? Phase::kFailedAtPrompt : Phase::kFailed;
    return {};
  }
  phase = atPrompt ? Phase::kCompleteAtPrompt : Phase::kComplete;
  shareUrl = *finished.shareUrl;
  return tui::quit();
}

tui::Cmd UploadScreen::onEnter(const tui::Msg& msg) {
  switch (phase) {
    case Phase::kStartingUpload:
    case Phase::kUploading:
      bringUpPrompt(Phase::kEnteringPathWhileUploading);
      return {};
    case Phase::kFailed:
    case Phase::kComplete:
      bringUpPrompt(Phase::kEnteringPath);
      return {};
    case Phase::kEnteringPathWhileUploading:
      return field.update(msg);
    case Phase::kKeyDetected:
    case Phase::kEnteringPath:
    case Phase::kFailedAtPrompt:
    case Phase::kCompleteAtPrompt:
      return checkAndUpload();
  }
  return {};
}

bool UploadScreen::fieldTakesPath() const {
  switch (phase) {
    case Phase::kKeyDetected:
    case Phase::kEnteringPath:
    case Phase::kEnteringPathWhileUploading:
    case Phase::kFailedAtPrompt:
    case Phase::kCompleteAtPrompt:
      return true;
    case Phase::kStartingUpload:
    case Phase::kUploading:
    case Phase::kFailed:
    case Phase::kComplete:
      return false;
  }
  return false;
}

void UploadScreen::bringUpPrompt(Phase next) {
  phase = next;
  resetField();
  field.setPlaceholder("Enter full path to file...");
}

tui::Cmd UploadScreen::checkAndUpload() {
  filePath = field.value();
  if (Status checked = checkBuildFile(filePath); !checked.ok()) {
    failure = Failure{FailedStep::kCheck, std::move(checked).error()};
    phase = Phase::kFailedAtPrompt;
    resetField();
    return {};
  }
  failure.reset();
  phase = Phase::kUploading;
  auto channel = std::make_shared<ProgressChannel>();
  return tui::batch({uploadCommand(apiKey, filePath, channel), waitForProgress(channel)});
}

void UploadScreen::resetField() {
  field.setValue("");
  // Dropping the blink command leaves the cursor shown until the next edit.
  (void)field.focus();
}

}  // namespace drovix
