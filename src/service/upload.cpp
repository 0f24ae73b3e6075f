#include "service/upload.h"

#include "base/file_error.h"
#include "base/path.h"
#include "base/read_only_file.h"
#include "config/embedded_config.h"
#include "service/answers.h"
#include "service/http.h"
#include "service/secret_redaction.h"
#include "service/service_request.h"
#include "service/upload_progress.h"
#include "support/scope_exit.h"

namespace drovix {

namespace {

Error tooLarge() { return Error("the answer is larger than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB"); }

/// Asks the service where the file's bytes go.
Result<SignedUrlAnswer> askForSignedUrl(HttpClient& client, const std::string& key, const std::string& fileName,
                                        std::int64_t size) {
  DROVIX_ASSIGN_OR_RETURN(const HttpRequest request, serviceJsonPost("/apiKey/releaseSignedUrl", key,
                                                                     {{"fileName", fileName}, {"fileSize", size}}));
  const ExpectedAnswer expected{{200}, "failed to get signed URL", "failed to get signed URL"};
  DROVIX_ASSIGN_OR_RETURN(const HttpResponse response, client.perform(request, expected));

  Result<SignedUrlAnswer> decoded = decodeSignedUrlAnswer(response.body);
  if (!decoded.ok()) {
    // Only the first value counts, so a long answer fails only if that is cut.
    // An answer that broke off (a broken chunk, a dropped connection) is
    // reported by why it could not be read, not by where the JSON stopped.
    const Error cause = response.cut              ? tooLarge()
                        : !response.bodyRead.ok() ? response.bodyRead.error().withPrefix("the answer could not be read")
                                                  : Error(hideSecret(decoded.error().message(), key));
    return cause.withPrefix("failed to parse signed URL response");
  }
  if (decoded->url.empty() || decoded->id.empty()) return Error("invalid signed URL response: missing signedUrl or id");
  return decoded;
}

/// Sends the file's `size` bytes to `url`, offering on `progress` the
/// fraction the upload host has taken, without ever waiting for the screen.
Status putFile(HttpClient& client, const std::string& url, ReadOnlyFile& file, std::int64_t size,
               ProgressChannel* progress, const std::string& key) {
  // The key is the service's alone: an address that spells it would hand it
  // to the upload host, in the request line and in the host's logs.
  if (hideSecret(url, key, support::escapes::TextEnd::kWhole) != url)
    return Error("upload to signed URL failed: the signed URL carries the API key");
  DROVIX_ASSIGN_OR_RETURN(HttpRequest request, HttpRequest::make("PUT", url, key));
  BodyProgress offer;
  if (progress) offer = [progress, size](std::int64_t taken) { progress->tryOffer(uploadedFraction(taken, size)); };
  request.setBodyFile(&file, size, std::move(offer));
  request.setHeader("Content-Type", "application/octet-stream");
  // Once the host has accepted the file, a body it stalls on must not hold the run.
  const ExpectedAnswer expected{
      {200, 201, 202}, "upload to signed URL failed", "upload to signed URL failed", AcceptedBody::kSkip};
  DROVIX_TRY(client.perform(request, expected));
  return {};
}

/// Tells the service the upload `id` is complete; returns the share URL.
Result<std::string> releaseUpload(HttpClient& client, const std::string& key, const std::string& id) {
  DROVIX_ASSIGN_OR_RETURN(const HttpRequest request, serviceJsonPost("/apiKey/release", key, {{"apkUrlUUID", id}}));
  DROVIX_ASSIGN_OR_RETURN(const HttpResponse response,
                          client.perform(request, {{200}, "release API failed", "release API failed"}));
  if (!response.bodyRead.ok()) return response.bodyRead.error().withPrefix("failed to read release API response");
  if (response.cut) return tooLarge().withPrefix("failed to parse release API response");
  Result<std::string> shareUrl = shareUrlFromReleaseAnswer(response.body);
  if (!shareUrl.ok())
    return Error(hideSecret(shareUrl.error().message(), key)).withPrefix("failed to parse release API response");
  return hideSecret(*std::move(shareUrl), key);
}

}  // namespace

Result<std::string> uploadBuild(const std::string& key, const std::string& path, const CheckedFile& checked,
                                ProgressChannel* progress, const support::StopToken& stop) {
  // The channel closes when the upload returns, on every path.
  const support::ScopeExit closeChannel{[progress] {
    if (progress) progress->close();
  }};
  DROVIX_ASSIGN_OR_RETURN(ReadOnlyFile file, ReadOnlyFile::open(path));
  // The path may have been pointed elsewhere since the check (a link swapped,
  // a file renamed over it): only the file that passed is sent.
  DROVIX_ASSIGN_OR_RETURN(const bool same, file.isStill(checked));
  if (!same) return fileError("open", path, "not the file that was checked");
  const std::int64_t size = file.size();
  HttpClient client(kUploadRequestTimeout, key, stop);
  DROVIX_ASSIGN_OR_RETURN(const SignedUrlAnswer target, askForSignedUrl(client, key, baseName(path), size));
  DROVIX_TRY(putFile(client, target.url, file, size, progress, key));
  DROVIX_ASSIGN_OR_RETURN(std::string shareUrl, releaseUpload(client, key, target.id));
  if (progress) progress->send(1.0, stop);
  return shareUrl;
}

}  // namespace drovix
