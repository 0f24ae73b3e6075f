#include "screen/commands.h"

#include "service/client.h"
#include "validator/validator.h"

namespace drovix {

// The screen's only calls into the validator and the upload service.

std::optional<Error> checkBuildFile(const std::string& path) { return validateBuildFile(path); }

tui::Cmd uploadCommand(const std::string& apiKey, const std::string& path, ProgressChannelPtr channel) {
  return [apiKey, path, channel] {
    auto [shareUrl, error] = doUploadApp(apiKey, path, channel.get());
    return tui::Msg(UploadFinished{std::move(error), std::move(shareUrl)});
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
