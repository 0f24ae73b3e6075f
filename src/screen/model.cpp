#include "screen/model.h"

#include <memory>

#include "base/harmless.h"
#include "screen/commands.h"
#include "screen/styles.h"
#include "tui/runtime/key.h"
#include "validator/validator.h"

namespace drovix {

model initialModel(const std::string& key, const std::string& path, tui::ColorDepth barDepth) {
  tui::TextField field;
  field.setCharLimit(100).setWidth(50);

  tui::ProgressBar bar(barDepth);
  bar.setRamp({0x5a, 0x56, 0xe0}, {0xee, 0x6f, 0xf8}).setWidth(40);

  model m(std::move(bar));
  m.textInput = std::move(field);
  m.key = key;
  m.filePath = path;

  // The entry point only starts the screen with a key.
  m.keyValid = true;
  m.awaitFile = true;
  m.status = kStatusKeyDetected;
  m.textInput.setPlaceholder("Press Enter to enter file path...");
  (void)m.textInput.focus();  // shows the cursor; Init starts its blinking

  if (!path.empty()) {
    m.awaitFile = false;
    m.uploading = true;
    m.status = kStatusStarting;
  }
  return m;
}

tui::Cmd model::Init() {
  tui::Cmd focusCmd = textInput.focus();
  if (!uploading || filePath.empty()) return tui::batch({focusCmd, tui::TextField::startBlink()});

  if (Status invalid = validateBuildFile(filePath)) {
    uploadErr = std::move(invalid);
    uploading = false;
    status = kStatusValidationFailed;
    return {};
  }
  auto channel = std::make_shared<ProgressChannel>();
  return tui::batch({focusCmd, uploadApp(key, filePath, channel), waitForProgress(channel)});
}

tui::Cmd model::Update(const tui::Msg& msg) {
  if (const auto* progressValue = std::any_cast<progressMsg>(&msg)) {
    return tui::batch({progress.setFraction(progressValue->percent), waitForProgressMsgChan(*progressValue)});
  }
  if (std::any_cast<tui::FrameMsg>(&msg)) return progress.update(msg);
  if (const auto* result = std::any_cast<uploadMsg>(&msg)) {
    uploading = false;
    if (result->err) {
      uploadErr = result->err;
      status = kStatusUploadFailed;
      return {};
    }
    status = kStatusComplete;
    shareUrl = result->url;
    return tui::quit();
  }
  if (const auto* keyPress = std::any_cast<tui::KeyMsg>(&msg)) {
    // With Alt held or not.
    if (keyPress->kind == tui::KeyKind::kCtrlC || keyPress->kind == tui::KeyKind::kEsc) return tui::quit();
    if (keyPress->kind == tui::KeyKind::kEnter) return onEnter(msg);
  }
  return textInput.update(msg);
}

tui::Cmd model::onEnter(const tui::Msg& msg) {
  if (!awaitFile) {
    awaitFile = true;
    resetField();
    textInput.setPlaceholder("Enter full path to file...");
    status = kStatusEnterPath;
    return {};
  }
  if (uploading) return textInput.update(msg);

  filePath = textInput.value();
  if (Status invalid = validateBuildFile(filePath)) {
    uploadErr = std::move(invalid);
    status = kStatusValidationFailed;
    resetField();
    return {};
  }
  uploadErr.reset();
  status = "✅ File valid: " + filePath + ". Starting upload...";
  awaitFile = false;
  uploading = true;
  auto channel = std::make_shared<ProgressChannel>();
  return tui::batch({uploadApp(key, filePath, channel), waitForProgress(channel)});
}

void model::resetField() {
  textInput.setValue("");
  // Dropping the blink command leaves the cursor shown until the next edit.
  (void)textInput.focus();
}

std::string model::View(tui::ColorDepth depth) const {
  if (uploading) {
    return statusStyle.render(status, depth) + "\n" + progress.view() + "\n\n(Ctrl+C to cancel)";
  }
  if (uploadErr) {
    // Error texts can carry a server's answer: shown, never obeyed.
    return errorStyle.render(status + ":\n" + harmless(uploadErr->message(), LineFeeds::kKeep), depth) + "\n\n" +
           textInput.view(depth) + "\n\nPress Ctrl+C to exit or try a different file.";
  }
  if (status == kStatusComplete) {
    std::string frame = successStyle.render(status, depth);
    if (!shareUrl.empty()) frame += "\n\nShareable URL: " + urlStyle().render(harmless(shareUrl), depth);
    return frame + "\n\n(Press Ctrl+C to exit)";
  }
  return statusStyle.render(status, depth) + "\n" + textInput.view(depth) +
         "\n\n(Press Enter to upload, or Ctrl+C to exit)";
}

bool model::uploadComplete() const { return keyValid && !uploadErr && !uploading && status == kStatusComplete; }

}  // namespace drovix
