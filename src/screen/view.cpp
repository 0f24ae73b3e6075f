#include "base/harmless.h"
#include "screen/styles.h"
#include "screen/upload_screen.h"

namespace drovix {

std::string UploadScreen::statusText() const {
  switch (phase) {
    case Phase::kKeyDetected:
      return kStatusKeyDetected;
    case Phase::kEnteringPath:
    case Phase::kEnteringPathWhileUploading:
      return kStatusEnterPath;
    case Phase::kStartingUpload:
      return kStatusStarting;
    case Phase::kUploading:
      // The path was typed or pasted: its controls are shown, never obeyed.
      return "✅ File valid: " + harmless(filePath) + ". Starting upload...";
    case Phase::kFailed:
    case Phase::kFailedAtPrompt:
      return failure->step == FailedStep::kCheck ? kStatusValidationFailed : kStatusUploadFailed;
    case Phase::kComplete:
    case Phase::kCompleteAtPrompt:
      return kStatusComplete;
  }
  return {};
}

bool UploadScreen::uploading() const {
  return phase == Phase::kStartingUpload || phase == Phase::kUploading || phase == Phase::kEnteringPathWhileUploading;
}

bool UploadScreen::complete() const { return phase == Phase::kComplete || phase == Phase::kCompleteAtPrompt; }

bool UploadScreen::uploadComplete() const { return complete() && !failure; }

std::string UploadScreen::view(tui::ColorDepth depth) const {
  const std::string status = statusText();
  if (uploading()) {
    return kStatusStyle.render(status, depth) + "\n" + bar.view() + "\n\n(Ctrl+C to cancel)";
  }
  if (failure) {
    // Error texts can carry a server's answer: shown, never obeyed.
    return kErrorStyle.render(status + ":\n" + harmless(failure->error.message(), LineFeeds::kKeep), depth) +
           "\n\n" + field.view(depth) + "\n\nPress Ctrl+C to exit or try a different file.";
  }
  if (complete()) {
    std::string frame = kSuccessStyle.render(status, depth);
    if (!shareUrl.empty()) frame += "\n\nShareable URL: " + urlStyle().render(harmless(shareUrl), depth);
    return frame + "\n\n(Press Ctrl+C to exit)";
  }
  return kStatusStyle.render(status, depth) + "\n" + field.view(depth) + "\n\n(Press Enter to upload, or Ctrl+C to exit)";
}

}  // namespace drovix
