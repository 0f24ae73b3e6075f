#include <memory>

#include "screen/commands.h"
#include "screen/upload_screen.h"

namespace drovix {
namespace {

/// The longest path the field takes, in characters, and the cells it shows.
constexpr int kPathCharLimit = 100;
constexpr int kPathFieldWidth = 50;
/// Where the entry point finds the key; the clipboard's reader is started without it.
constexpr const char* kApiKeyVariable = "DROVIX_API_KEY";

}  // namespace

UploadScreen makeUploadScreen(const std::string& apiKey, const std::string& path, ScreenColorDepths depths) {
  UploadScreen screen{tui::ProgressBar(depths.bar)};
  screen.stylesDepth = depths.styles;
  screen.field.setCharLimit(kPathCharLimit)
      .setWidth(kPathFieldWidth)
      .setPlaceholder("Press Enter to enter file path...")
      .setClipboardHiddenVariables({kApiKeyVariable});
  (void)screen.field.focus();  // shows the cursor; init starts its blinking
  screen.apiKey = apiKey;
  screen.filePath = path;
  // The entry point only starts the screen with a key; a path given with it uploads at once.
  if (!path.empty()) screen.upload = UploadState::kRunning;
  return screen;
}

tui::Cmd UploadScreen::init() {
  tui::Cmd focusCmd = field.focus();
  if (upload != UploadState::kRunning) return tui::batch({focusCmd, tui::TextField::startBlink()});

  Result<CheckedFile> checked = checkBuildFile(filePath);
  if (!checked.ok()) {
    fail(FailedStep::kCheck, std::move(checked).error());
    return {};
  }
  auto channel = std::make_shared<ProgressChannel>();
  return tui::batch({focusCmd, uploadCommand(apiKey, filePath, *checked, channel), waitForProgress(channel)});
}

}  // namespace drovix
