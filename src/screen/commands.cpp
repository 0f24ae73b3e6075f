#include "screen/commands.h"

#include "service/upload.h"
#include "validator/validator.h"

namespace drovix {

// The screen's only calls into the validator and the upload service.

Result<CheckedFile> checkBuildFile(const std::string& path) { return validateBuildFile(path); }

tui::Cmd uploadCommand(const std::string& apiKey, const std::string& path, const CheckedFile& checked,
                       ProgressChannelPtr channel) {
  return [apiKey, path, checked, channel](const support::StopToken& stop) {
    return tui::Msg(UploadFinished{uploadBuild(apiKey, path, checked, channel.get(), stop)});
  };
}

tui::Cmd waitForProgress(ProgressChannelPtr channel) {
  return [channel](const support::StopToken& stop) {
    const std::optional<double> value = channel->receive(stop);
    if (!value) return tui::Msg();
    return tui::Msg(UploadProgress{*value, channel});
  };
}

tui::Cmd waitForMoreProgress(const UploadProgress& progress) { return waitForProgress(progress.channel); }

}  // namespace drovix
