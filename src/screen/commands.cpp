#include "screen/commands.h"

#include "service/client.h"

namespace drovix {

tui::Cmd uploadApp(const std::string& key, const std::string& path, ProgressChannelPtr channel) {
  return [key, path, channel] {
    Result<std::string> url = uploadBuild(key, path, channel.get());
    if (!url.ok()) return tui::Msg(uploadMsg{std::move(url).error(), ""});
    return tui::Msg(uploadMsg{std::nullopt, *std::move(url)});
  };
}

tui::Cmd waitForProgress(ProgressChannelPtr channel) {
  return [channel] {
    const std::optional<double> value = channel->receive();
    if (!value) return tui::Msg();
    return tui::Msg(progressMsg{*value, channel});
  };
}

tui::Cmd waitForProgressMsgChan(const progressMsg& msg) { return waitForProgress(msg.c); }

}  // namespace drovix
