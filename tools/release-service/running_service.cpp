#include "running_service.h"

#include <stdlib.h>

#include <chrono>
#include <stdexcept>

#include "deadline_server.h"

namespace drovix::release_service::testing {

RunningService::RunningService(Setup setup) {
  std::string dir = (std::filesystem::temp_directory_path() / "release-service-test-XXXXXX").string();
  if (!::mkdtemp(dir.data())) throw std::runtime_error("cannot make a storage directory");
  storage_ = dir;

  const bool tls = !setup.certFile.empty();
  server_ = makeServer(setup.deadlines, setup.certFile, setup.keyPemFile);
  // A stalled body is given up after a second rather than the default five.
  server_->set_read_timeout(1, 0);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("release service cannot listen on 127.0.0.1");
  origin_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);

  ServiceSettings settings;
  settings.basePath = setup.basePath;
  settings.publicUrl = origin_;
  settings.urlTtlSeconds = kTtl;
  settings.maxFileSize = setup.maxFileSize;
  settings.now = [this] { return now_.load(); };
  store_ = std::make_unique<UploadStore>(storage_);
  service_ = std::make_unique<ReleaseService>(settings, ApiKeys({kKey, "second-key"}), *store_, UrlSigner());
  service_->mount(*server_, [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
    logged_.notify_all();
  });
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be missed, and the join would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RunningService::~RunningService() {
  server_->stop();
  thread_.join();
  std::error_code ec;
  std::filesystem::remove_all(storage_, ec);
}

std::vector<std::string> RunningService::logLines(size_t count) const {
  std::unique_lock lock(mutex_);
  logged_.wait_for(lock, std::chrono::seconds(30), [&] { return log_.size() >= count; });
  return log_;
}

}  // namespace drovix::release_service::testing
