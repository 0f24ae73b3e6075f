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

/// How far the upload of `filePath` is. An ended upload (failed or done) is
/// set aside when the prompt for a new path comes up.
enum class UploadState {
  kNone,     ///< none started yet, or the last one set aside
  kRunning,  ///< an upload runs
  kFailed,   ///< a check or an upload failed: `failure` says why
  kDone,     ///< the upload is done and the run ends
};

/// Which step failed, for the panel's title.
enum class FailedStep { kCheck, kUpload };

/// What went wrong last; shown until the next upload starts, under the prompt
/// too if that comes up after it.
struct Failure {
  FailedStep step;
  Error error;
};

/// The colour depths the screen draws at. They differ on purpose: the colour
/// switches (NO_COLOR, CLICOLOR, CLICOLOR_FORCE) are for the text styles only,
/// and the bar keeps the terminal's colours whatever they say.
struct ScreenColorDepths {
  tui::ColorDepth styles;
  tui::ColorDepth bar;
};

/// The interactive screen's whole state: a plain value that only init and
/// update change and view draws. Its functions live in three files, one per
/// step of the model: start.cpp (making it, init), update.cpp, view.cpp.
struct UploadScreen final : tui::Model {
  tui::TextField field;
  tui::ProgressBar bar;
  std::string apiKey;
  std::string filePath;
  /// Whether the prompt for a new path is up: Enter then checks the field's
  /// path, or is the field's while an upload runs; without it, Enter brings
  /// the prompt up (on the first screen it checks the path). It comes up by
  /// Enter or by a failed check of the field's path, stays up through an
  /// upload and its end, and goes down when the field's path starts uploading.
  bool promptUp = false;
  UploadState upload = UploadState::kNone;
  /// Whether `filePath` came from the field rather than from the start.
  bool pathTyped = false;
  std::optional<Failure> failure;
  std::string shareUrl;
  /// The depth view() draws the texts at.
  tui::ColorDepth stylesDepth = tui::ColorDepth::kNone;

  explicit UploadScreen(tui::ProgressBar progressBar) : bar(std::move(progressBar)) {}

  /// The first action: focus the field, and check and upload a path given at start.
  tui::Cmd init() override;
  /// The reaction to one message.
  tui::Cmd update(const tui::Msg& msg) override;
  /// The frame for this state, its texts styled at `depth`.
  std::string view(tui::ColorDepth depth) const;
  std::string view() const override { return view(stylesDepth); }

  /// The line above the field or the bar, or the failure panel's title.
  std::string statusText() const;
  /// Whether an upload runs.
  bool uploading() const;
  /// Whether the run ended after a complete upload.
  bool uploadComplete() const;

 private:
  tui::Cmd onUploadFinished(const UploadFinished& finished);
  tui::Cmd onEnter(const tui::Msg& msg);
  /// Started without a path, and no Enter yet.
  bool onFirstScreen() const;
  /// Empties the field and asks for a path; an ended upload is set aside.
  void bringUpPrompt();
  /// Records why the check or the upload failed.
  void fail(FailedStep step, Error error);
  /// Checks the field's path and starts its upload, or shows why not.
  tui::Cmd checkAndUpload();
  /// Empties the field for a new path; the blink command is dropped.
  void resetField();
};

/// The start state for `apiKey` and a path (empty when none was given), drawn
/// at `depths`.
UploadScreen makeUploadScreen(const std::string& apiKey, const std::string& path, ScreenColorDepths depths);

}  // namespace drovix
