#include "base/harmless.h"
#include "screen/styles.h"
#include "screen/upload_screen.h"

namespace drovix {

std::string UploadScreen::statusText() const {
  if (upload == UploadState::kFailed) {
    return failure->step == FailedStep::kCheck ? kStatusValidationFailed : kStatusUploadFailed;
  }
  if (upload == UploadState::kDone) return kStatusComplete;
  if (promptUp) return kStatusEnterPath;
  if (onFirstScreen()) return kStatusKeyDetected;
  // An upload runs with the prompt down.
  if (!pathTyped) return kStatusStarting;
  // The path was typed or pasted: its controls are shown, never obeyed.
  return "✅ File valid: " + harmless(filePath) + ". Starting upload...";
}

bool UploadScreen::uploading() const { return upload == UploadState::kRunning; }

bool UploadScreen::uploadComplete() const { return upload == UploadState::kDone; }

std::string UploadScreen::view(tui::ColorDepth depth) const {
  const std::string status = statusText();
  if (uploading()) {
    return kStatusStyle.render(status, depth) + "\n" + bar.view() + "\n\n(Ctrl+C to cancel)";
  }
  if (failure) {
    // The panel always puts ':' after its title, the status: a failure's title ("❌ Upload Failed:"), or the
    // prompt's own "Please enter your file path:" once Enter brings the prompt up over the failure, hence "::"
    // until the next Enter checks the field. That is the screen's fixed text, kept as it is.
    // Error texts can carry a server's answer: shown, never obeyed.
    return kErrorStyle.render(status + ":\n" + harmless(failure->error.message(), LineFeeds::kKeep), depth) + "\n\n" +
           field.view(depth) + "\n\nPress Ctrl+C to exit or try a different file.";
  }
  if (uploadComplete()) {
    std::string frame = kSuccessStyle.render(status, depth);
    if (!shareUrl.empty()) frame += "\n\nShareable URL: " + urlStyle().render(harmless(shareUrl), depth);
    return frame + "\n\n(Press Ctrl+C to exit)";
  }
  return kStatusStyle.render(status, depth) + "\n" + field.view(depth) +
         "\n\n(Press Enter to upload, or Ctrl+C to exit)";
}

}  // namespace drovix
