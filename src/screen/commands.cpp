#include "screen/commands.h"

#include "service/client.h"
#include "validator/validator.h"

namespace drovix {

// The screen's only calls into the validator and the upload service.

std::optional<Error> checkBuildFile(const std::string& path) {
  Status checked = validateBuildFile(path);
  if (checked.ok()) return std::nullopt;
  return std::move(checked).error();
}

tui::Cmd uploadCommand(const std::string& apiKey, const std::string& path, ProgressChannelPtr channel) {
  return [apiKey, path, channel] {
    Result<std::string> shareUrl = uploadBuild(apiKey, path, channel.get());
    if (!shareUrl.ok()) return tui::Msg(UploadFinished{std::move(shareUrl).error(), ""});
    return tui::Msg(UploadFinished{std::nullopt, *std::move(shareUrl)});
  };
}

tui::Cmd waitForProgress(ProgressChannelPtr channel) {
  return [channel] {
    const std::optional<double> value = channel->receive();
    if (!value) return tui::Msg();
    return tui::Msg(UploadProgress{*value, channel});
  };
}

tui::Cmd waitForMoreProgress(const UploadProgress& progress) { return waitForProgress(progress.channel); }

}  // namespace drovix
