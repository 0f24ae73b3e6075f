#include "fake_service.h"

#include <stdexcept>

namespace drovix::test_support {

std::string RecordedRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? "<absent>" : it->second;
}

FakeReleaseService::FakeReleaseService(const std::string& certFile, const std::string& keyFile) {
  const bool tls = !certFile.empty();
  if (tls) server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  else server_ = std::make_unique<httplib::Server>();
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake release service cannot listen on 127.0.0.1");
  origin_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);

  const std::string base = kBasePath;
  answer("GET", base + "/apiKey/healthCheck", 200, R"({"status":"ok"})");
  answer("POST", base + "/apiKey/releaseSignedUrl", 200,
         R"({"url":")" + origin_ + kUploadPath + kUploadQuery + R"(","id":"build-1"})");
  answer("PUT", kUploadPath, 200, "");
  answer("POST", base + "/apiKey/release", 200, std::string(R"({"data":{"url":")") + kShareUrl + R"("}})");

  const auto dispatch = [this](const httplib::Request& rq, httplib::Response& rs) { handle(rq, rs); };
  server_->Get(".*", dispatch);
  server_->Post(".*", dispatch);
  server_->Put(".*", dispatch);
  server_->Delete(".*", dispatch);
  server_->set_payload_max_length(1ull << 34);
  // A client in the test's own process keeps its connection in its pool;
  // stopping waits this long for it.
  server_->set_keep_alive_timeout(1);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be missed, and the join would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeReleaseService::~FakeReleaseService() {
  server_->stop();
  thread_.join();
}

void FakeReleaseService::answer(const std::string& method, const std::string& path, int status, std::string body) {
  answerWith(method, path, [status, body = std::move(body)](const httplib::Request&, httplib::Response& rs) {
    rs.status = status;
    rs.set_content(body, "application/json");
  });
}

void FakeReleaseService::answerWith(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[method + " " + path] = std::move(handler);
}

void FakeReleaseService::signUploadsTo(const std::string& url, const std::string& id) {
  answer("POST", std::string(kBasePath) + "/apiKey/releaseSignedUrl", 200,
         R"({"url":")" + url + R"(","id":")" + id + R"("})");
}

std::vector<RecordedRequest> FakeReleaseService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeReleaseService::handle(const httplib::Request& request, httplib::Response& response) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(
        {request.method, request.path, request.target, request.headers, request.body, request.remote_port});
    const auto it = handlers_.find(request.method + " " + request.path);
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
    response.set_content("no such route", "text/plain");
  }
}

}  // namespace drovix::test_support
