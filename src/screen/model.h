#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "tui/runtime/program.h"
#include "tui/style/color_depth.h"
#include "tui/widgets/progress_bar.h"
#include "tui/widgets/text_field.h"

namespace drovix {

/// The status texts the screen shows.
inline constexpr const char* kStatusKeyDetected = "✅ API Key detected! Press Enter to enter your file path.";
inline constexpr const char* kStatusStarting = "Starting upload...";
inline constexpr const char* kStatusEnterPath = "Please enter your file path:";
inline constexpr const char* kStatusValidationFailed = "❌ Validation Failed";
inline constexpr const char* kStatusUploadFailed = "❌ Upload Failed";
inline constexpr const char* kStatusComplete = "🎉 Upload Complete!";

/// The interactive screen's whole state: a plain value that only Init and
/// Update change and View draws.
struct model final : tui::Model {
  tui::TextField textInput;
  tui::ProgressBar progress;
  std::string key;
  std::string filePath;
  bool keyValid = false;
  bool awaitFile = false;
  bool uploading = false;
  std::optional<Error> uploadErr;
  std::string status;
  std::string shareUrl;

  explicit model(tui::ProgressBar bar) : progress(std::move(bar)) {}

  /// The first action: focus the field, and check and upload a path given at start.
  tui::Cmd Init();
  /// The reaction to one message.
  tui::Cmd Update(const tui::Msg& msg);
  /// The frame for this state, its texts styled at `depth`.
  std::string View(tui::ColorDepth depth) const;

  /// Whether the run ended after a complete upload.
  bool uploadComplete() const;

  tui::Cmd init() override { return Init(); }
  tui::Cmd update(const tui::Msg& msg) override { return Update(msg); }
  std::string view() const override { return View(tui::stylesColorDepth()); }

 private:
  tui::Cmd onEnter(const tui::Msg& msg);
  /// Empties the field for a new path; the blink command is dropped.
  void resetField();
};

/// The start state for `key` and a path (empty when none was given). The bar
/// draws at `barDepth`, by default the terminal's.
model initialModel(const std::string& key, const std::string& path,
                   tui::ColorDepth barDepth = tui::detectTerminalColorDepth());

}  // namespace drovix
