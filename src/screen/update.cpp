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
  if (!finished.shareUrl.ok()) {
    fail(FailedStep::kUpload, finished.shareUrl.error());
    return {};
  }
  upload = UploadState::kDone;
  shareUrl = *finished.shareUrl;
  return tui::quit();
}

// Enter does one of three things: it brings up the prompt for a new path, it
// checks the path in the field and uploads it, or, while an upload runs behind
// the prompt, it is the field's.
tui::Cmd UploadScreen::onEnter(const tui::Msg& msg) {
  if (promptUp) return uploading() ? field.update(msg) : checkAndUpload();
  if (onFirstScreen()) return checkAndUpload();
  bringUpPrompt();
  return {};
}

bool UploadScreen::onFirstScreen() const { return !promptUp && upload == UploadState::kNone; }

void UploadScreen::bringUpPrompt() {
  promptUp = true;
  if (upload != UploadState::kRunning) upload = UploadState::kNone;
  resetField();
  field.setPlaceholder("Enter full path to file...");
}

void UploadScreen::fail(FailedStep step, Error error) {
  failure = Failure{step, std::move(error)};
  upload = UploadState::kFailed;
}

tui::Cmd UploadScreen::checkAndUpload() {
  filePath = field.value();
  pathTyped = true;
  Result<CheckedFile> checked = checkBuildFile(filePath);
  if (!checked.ok()) {
    fail(FailedStep::kCheck, std::move(checked).error());
    promptUp = true;  // the next Enter checks the field again
    resetField();
    return {};
  }
  failure.reset();
  upload = UploadState::kRunning;
  promptUp = false;
  auto channel = std::make_shared<ProgressChannel>();
  return tui::batch({uploadCommand(apiKey, filePath, *checked, channel), waitForProgress(channel)});
}

void UploadScreen::resetField() {
  field.setValue("");
  // Dropping the blink command leaves the cursor shown until the next edit.
  (void)field.focus();
}

}  // namespace drovix
