#include "base/read_only_file.h"
#include "service/answers.h"
#include "service/client.h"
#include "service/http.h"
#include "service/json_encode.h"
#include "service/progress_reader.h"
#include "service/service_request.h"

namespace drovix {

namespace {

/// Closes the progress channel when the upload returns, on every path.
struct ChannelCloser {
  ProgressChannel* channel;
  ~ChannelCloser() {
    if (channel) channel->close();
  }
};

using Result = std::pair<std::string, Status>;

Result fail(Error error) { return {std::string(), std::move(error)}; }

Error tooLarge() { return Error("the answer is larger than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB"); }

}  // namespace

std::string baseName(const std::string& path) {
  if (path.empty()) return ".";
  const size_t last = path.find_last_not_of('/');
  if (last == std::string::npos) return "/";
  const std::string trimmed = path.substr(0, last + 1);
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

Result doUploadApp(const std::string& key, const std::string& path, ProgressChannel* progress) {
  ChannelCloser channelCloser{progress};

  auto opened = ReadOnlyFile::open(path);
  if (auto* error = std::get_if<Error>(&opened)) return fail(std::move(*error));
  ReadOnlyFile& file = std::get<ReadOnlyFile>(opened);

  auto sized = file.size();
  if (auto* error = std::get_if<Error>(&sized)) return fail(std::move(*error));
  const std::int64_t size = std::get<std::int64_t>(sized);

  // Each answer's body lives until the sequence returns, like the file.
  auto built = serviceRequest("POST", "/apiKey/releaseSignedUrl", key);
  if (auto* error = std::get_if<Error>(&built)) return fail(std::move(*error));
  HttpRequest& signedUrlRequest = std::get<HttpRequest>(built);
  signedUrlRequest.setHeader("Content-Type", "application/json");
  signedUrlRequest.setBody(encodeJson({{"fileName", baseName(path)}, {"fileSize", size}}));

  HttpClient client(kUploadRequestTimeout, key);
  auto signedAnswer = client.perform(signedUrlRequest);
  if (auto* error = std::get_if<Error>(&signedAnswer)) return fail(Error::wrap("failed to get signed URL", std::move(*error)));
  const HttpResponse& signedResponse = std::get<HttpResponse>(signedAnswer);
  if (signedResponse.status != 200) return fail(unacceptedStatus("failed to get signed URL", signedResponse, key));

  auto decoded = decodeSignedUrlAnswer(signedResponse.body);
  if (auto* error = std::get_if<Error>(&decoded)) {
    // Only the first value counts, so a long answer fails only if that is cut.
    if (signedResponse.cut) return fail(Error::wrap("failed to parse signed URL response", tooLarge()));
    return fail(Error::wrap("failed to parse signed URL response", Error(hideSecret(error->message(), key))));
  }
  const signedUrlResponse& target = std::get<signedUrlResponse>(decoded);
  if (target.SignedUrl.empty() || target.Id.empty()) {
    return fail(Error("invalid signed URL response: missing signedUrl or id"));
  }

  FileSource source(file);
  progressReader reader(source, size, progress);
  auto builtPut = HttpRequest::make("PUT", target.SignedUrl, key);
  if (auto* error = std::get_if<Error>(&builtPut)) return fail(std::move(*error));
  HttpRequest& putRequest = std::get<HttpRequest>(builtPut);
  putRequest.setBodySource(&reader, size);
  putRequest.setHeader("Content-Type", "application/octet-stream");

  auto putAnswer = client.perform(putRequest, {200, 201, 202});
  if (auto* error = std::get_if<Error>(&putAnswer)) return fail(Error::wrap("upload to signed URL failed", std::move(*error)));
  const HttpResponse& putResponse = std::get<HttpResponse>(putAnswer);
  if (putResponse.status != 200 && putResponse.status != 201 && putResponse.status != 202) {
    return fail(unacceptedStatus("upload to signed URL failed", putResponse, key));
  }

  auto builtRelease = serviceRequest("POST", "/apiKey/release", key);
  if (auto* error = std::get_if<Error>(&builtRelease)) return fail(std::move(*error));
  HttpRequest& releaseRequest = std::get<HttpRequest>(builtRelease);
  releaseRequest.setHeader("Content-Type", "application/json");
  releaseRequest.setBody(encodeJson({{"apkUrlUUID", target.Id}}));

  auto releaseAnswer = client.perform(releaseRequest);
  if (auto* error = std::get_if<Error>(&releaseAnswer)) return fail(Error::wrap("release API failed", std::move(*error)));
  const HttpResponse& releaseResponse = std::get<HttpResponse>(releaseAnswer);
  if (releaseResponse.status != 200) return fail(unacceptedStatus("release API failed", releaseResponse, key));
  if (releaseResponse.bodyError) {
    return fail(Error::wrap("failed to read release API response", Error(*releaseResponse.bodyError)));
  }

  if (releaseResponse.cut) return fail(Error::wrap("failed to parse release API response", tooLarge()));
  auto shareUrl = shareUrlFromReleaseAnswer(releaseResponse.body);
  if (auto* error = std::get_if<Error>(&shareUrl)) {
    return fail(Error::wrap("failed to parse release API response", Error(hideSecret(error->message(), key))));
  }

  if (progress) progress->send(1.0);
  return {hideSecret(std::get<std::string>(std::move(shareUrl)), key), std::nullopt};
}

}  // namespace drovix
