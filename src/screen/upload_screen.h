#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "screen/messages.h"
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

/// Where the screen is. Enter does one of three things: it brings up the
/// prompt for a new path, it checks the path in the field and uploads it, or,
/// while an upload runs behind the prompt, it is the field's. Once the prompt
/// is up it stays up through an upload and its end, so the phases after it
/// come in pairs.
enum class Phase {
  kKeyDetected,                 ///< started without a path; Enter checks the field's path
  kEnteringPath,                ///< the prompt is up; Enter checks the field's path
  kStartingUpload,              ///< uploading the path given at start; Enter brings up the prompt
  kUploading,                   ///< uploading the field's path; Enter brings up the prompt
  kEnteringPathWhileUploading,  ///< the prompt's text over the running upload; Enter is the field's
  kFailed,                      ///< a check or an upload failed; Enter brings up the prompt
  kFailedAtPrompt,              ///< failed with the prompt up; Enter checks the field's path
  kComplete,                    ///< the upload is done and the run ends
  kCompleteAtPrompt,            ///< done, the prompt having come up during the upload
};

/// Which step failed, for the panel's title.
enum class FailedStep { kCheck, kUpload };

/// What went wrong last; shown until the next upload starts.
struct Failure {
  FailedStep step;
  Error error;
};

/// The interactive screen's whole state: a plain value that only init and
/// update change and view draws. Its functions live in three files, one per
/// step of the model: start.cpp (making it, init), update.cpp, view.cpp.
struct UploadScreen final : tui::Model {
  tui::TextField field;
  tui::ProgressBar bar;
  std::string apiKey;
  std::string filePath;
  Phase phase = Phase::kKeyDetected;
  std::optional<Failure> failure;
  std::string shareUrl;

  explicit UploadScreen(tui::ProgressBar progressBar) : bar(std::move(progressBar)) {}

  /// The first action: focus the field, and check and upload a path given at start.
  tui::Cmd init() override;
  /// The reaction to one message.
  tui::Cmd update(const tui::Msg& msg) override;
  /// The frame for this state, its texts styled at `depth`.
  std::string view(tui::ColorDepth depth) const;
  std::string view() const override { return view(tui::stylesColorDepth()); }

  /// The line above the field or the bar, or the failure panel's title.
  std::string statusText() const;
  /// Whether an upload runs.
  bool uploading() const;
  /// Whether the run ended after a complete upload.
  bool uploadComplete() const;

 private:
  tui::Cmd onUploadFinished(const UploadFinished& finished);
  tui::Cmd onEnter(const tui::Msg& msg);
  /// Whether the field is taking a path: the prompt (or the first screen) is
  /// up, so Enter checks the path once no upload runs.
  bool fieldTakesPath() const;
  bool complete() const;
  /// Empties the field and asks for a path, moving to `next`.
  void bringUpPrompt(Phase next);
  /// Checks the field's path and starts its upload, or shows why not.
  tui::Cmd checkAndUpload();
  /// Empties the field for a new path; the blink command is dropped.
  void resetField();
};

/// The start state for `apiKey` and a path (empty when none was given). The
/// bar draws at `barDepth`, by default the terminal's.
UploadScreen makeUploadScreen(const std::string& apiKey, const std::string& path,
                              tui::ColorDepth barDepth = tui::detectTerminalColorDepth());

}  // namespace drovix
