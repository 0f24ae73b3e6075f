// Faults of the network, the service and the build file during a headless
// upload: each must end in a clear failure (never a hang, never a false
// success), and nothing the program writes may hold the key or act on the
// terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "headless_fixture.h"
#include "raw_peer.h"
#include "support/utf8.h"

namespace drovix::test_support {
namespace {

namespace fs = std::filesystem;

using FaultsTest = HeadlessFixture;

const std::string kSignedUrlRoute = kBase + "/apiKey/releaseSignedUrl";

// The entry on which a run ended, which tells its outcome. A run that logged nothing gives an
// empty string, so that the caller's comparison fails instead of back() being called on an empty
// list.
std::string lastLog(const ProgramResult& r) {
  const auto log = logMessages(r.err);
  return log.empty() ? "" : log.back();
}

// Starting rfind at 0 lets it try position 0 alone, so a log of several kilobytes is not searched
// through when the prefix is missing.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

/// A build this large is still mostly to be read from its file when the
/// host has taken its first piece: Linux lets a loopback connection's
/// buffers grow to 32 MiB on the receiving side and 4 MiB on the sending one.
constexpr size_t kFarMoreThanSocketBuffersHold = 128 << 20;

// The peer takes the head and 100000 bytes of a body slightly over 32 MiB, and the connection ends
// with its handler. No answer was sent, so the program has no status to go by and must report the
// broken transfer itself.
TEST_F(FaultsTest, ConnectionClosedDuringTheUploadFailsTheUpload) {
  writeFile("big.apk", kApk + std::string(32 << 20, 'b'));
  RawPeer peer("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, 100000);  // then hang up mid-body
  });
  FakeReleaseService service;
  service.signUploadsTo(peer.url("/up?sig=s3cr3t"));
  ProgramResult r = run(service.baseUrl(), {"big.apk"});
  EXPECT_EQ(r.status, 1);
  // The address is expected without its query: the signature in "?sig=s3cr3t" is what permits the
  // upload, so the logged address ends at "/up".
  const std::string prefix =
      "Upload failed: upload to signed URL failed: Put \"http://127.0.0.1:" + std::to_string(peer.port()) + "/up\": ";
  EXPECT_TRUE(startsWith(lastLog(r), prefix)) << r.err;
  // The two are the key check and the signed URL. The PUT went to the raw peer, which this service
  // does not see.
  EXPECT_EQ(service.requests().size(), 2u) << "no release after a failed upload";
}

// The rewrite keeps the file's name, size and inode, so neither a failed open nor a short read
// gives it away. The program has to look at the file's state again while it sends.
TEST_F(FaultsTest, ABuildRewrittenInPlaceWhileItIsSentFailsTheUploadAtOnce) {
  const std::string build = kApk + std::string(kFarMoreThanSocketBuffersHold, 'b');
  writeFile("big.apk", build);
  // What the peer got after the rewrite. Socket buffers may hold about 36 MiB by then (32
  // receiving, 4 sending), well below the half of the build, about 64 MiB, that the last check
  // allows. Atomic because the peer's handler runs beside the test.
  std::atomic<size_t> takenAfterTheChange{0};
  // Held by pointer so that the peer can be ended before the test reads what its handler counted.
  auto peer = std::make_unique<RawPeer>("127.0.0.1", [&build, &takenAfterTheChange](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, 100000);
    {
      // Opening for both reading and writing keeps the content; an output stream on its own would
      // truncate the file, and the upload would fail for its length instead. Offset 1000 lies
      // within the 100000 bytes already taken, so what was sent no longer matches the file.
      std::fstream file("big.apk", std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(1000);
      file << "rewritten in place";
    }
    takenAfterTheChange = p.readSome(fd, build.size() - 100000);
    // The peer accepts the upload if everything arrives. A program that missed the change would
    // then report success and fail the test, rather than fail for want of an answer.
    if (takenAfterTheChange == build.size() - 100000) {
      const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
      ::send(fd, ok.data(), ok.size(), 0);
    }
  });
  FakeReleaseService service;
  service.signUploadsTo(peer->url("/up?sig=s3cr3t"));
  ProgramResult r = run(service.baseUrl(), {"big.apk"});
  EXPECT_EQ(r.status, 1);
  const std::string expected =
      "Upload failed: upload to signed URL failed: Put \"http://127.0.0.1:" + std::to_string(peer->port()) +
      "/up\": big.apk changed while it was being sent";
  EXPECT_EQ(lastLog(r), expected) << r.err;
  EXPECT_EQ(service.requests().size(), 2u) << "no release of a build that arrived as a mix of two";
  peer.reset();  // once it has read what the connection brought
  // What the socket buffers held when the file changed still arrives; no
  // piece read from the file after it does.
  EXPECT_LT(takenAfterTheChange, build.size() / 2) << "the change stops the upload, not only its last piece";
}

// The counterpart of the test before. Renaming, linking, removing and changing permissions can all
// move the file's status-change time, though its bytes stay as they were. A check that took that
// time alone as a sign of new content would fail these uploads. The removed file stays readable
// through the descriptor that is already open.
TEST_F(FaultsTest, ABuildRenamedLinkedMadeReadOnlyOrRemovedWhileItIsSentStillUploads) {
  const std::string build = kApk + std::string(kFarMoreThanSocketBuffersHold, 'b');
  struct Case {
    std::string name;
    std::function<void()> change;  // touches no byte of the build
  };
  const Case cases[] = {
      {"renamed", [] { fs::rename("big.apk", "moved.apk"); }},
      {"made read-only", [] { fs::permissions("big.apk", fs::perms::owner_read); }},
      {"hard-linked", [] { fs::create_hard_link("big.apk", "linked.apk"); }},
      {"removed", [] { fs::remove("big.apk"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew each time, because the case before renamed, locked or removed it.
    writeFile("big.apk", build);
    // Declared before the peer, whose handler writes to it, so that it is destroyed after the
    // peer.
    std::atomic<size_t> taken{0};
    RawPeer peer("127.0.0.1", [&](int fd, RawPeer& p) {
      p.readHead(fd);
      size_t got = p.readSome(fd, 100000);
      // By now the peer has 100000 bytes of over 128 MiB, more than the buffers can hold, so the
      // program still has to read from the file after the change.
      c.change();
      got += p.readSome(fd, build.size() - 100000);
      // Stored before the answer goes out. A successful run has received that answer, so the check
      // after the run sees the final count without waiting for the handler.
      taken = got;
      if (got == build.size()) {
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        ::send(fd, ok.data(), ok.size(), 0);
      }
    });
    FakeReleaseService service;
    service.signUploadsTo(peer.url("/up?sig=s3cr3t"));
    ProgramResult r = run(service.baseUrl(), {"big.apk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastLog(r), "🎉 Upload complete!");
    EXPECT_EQ(taken, build.size());
    // Clears whichever names the case left; remove merely returns false for a missing one. A
    // leftover read-only big.apk could not be rewritten by an ordinary user.
    for (const char* name : {"big.apk", "moved.apk", "linked.apk"}) fs::remove(name);
  }
}

// For an upload the status decides, and the body of a successful answer adds nothing. The peer
// promises 100 bytes and sends one, so a program that waited for the rest would sit there until
// its time-out.
TEST_F(FaultsTest, AnAcceptedUploadAnswerWhoseBodyStallsDoesNotHoldTheRun) {
  std::atomic<bool> closedByDrovix{false};
  auto peer = std::make_unique<RawPeer>("127.0.0.1", [&closedByDrovix](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, kApk.size());
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nx";
    ::send(fd, answer.data(), answer.size(), 0);
    // The other 99 bytes never come. Only against a hang: drovix closes at once.
    pollfd hangUp{fd, POLLIN, 0};
    char byte;
    // A socket that becomes readable and then yields 0 bytes has been closed in order by the other
    // side. If nothing happens within 20 seconds, poll returns 0 and the flag stays false.
    closedByDrovix = ::poll(&hangUp, 1, 20000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
  });
  FakeReleaseService service;
  service.signUploadsTo(peer->url("/up?sig=s3cr3t"));
  // The long time-out keeps it from being what ends the wait; the close has to come from having
  // the answer's status and headers.
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"}, {{kUploadTimeoutVariable, "60"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastLog(r), "🎉 Upload complete!");
  peer.reset();  // drovix may end before the peer has seen the close
  EXPECT_TRUE(closedByDrovix) << "the connection is closed once the answer's status and headers are in";
}

/// A release service on a raw socket: the key check gets 200, and the
/// signed-URL request gets `signedUrlAnswer` as it stands, then the connection ends.
std::unique_ptr<RawPeer> serviceAnsweringSignedUrlWith(const std::string& signedUrlAnswer) {
  // The answer is captured by value because the handler outlives this function's parameter.
  return std::make_unique<RawPeer>("127.0.0.1", [signedUrlAnswer](int fd, RawPeer& p) {
    // An empty head means that the client sent no further request on this connection, which ends
    // the loop.
    for (std::string head = p.readHead(fd); !head.empty(); head = p.readHead(fd)) {
      if (head.rfind("GET ", 0) == 0) {
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        ::send(fd, ok.data(), ok.size(), 0);
        continue;
      }
      // The request body has to be taken off the socket before the answer: closing with unread
      // bytes can reset the connection and lose the answer on its way. "Content-Length: " is 16
      // characters long, and stoul stops at the line's CR, so "Content-Length: 42" gives 42. A
      // request without that header is taken to have no body.
      const size_t length = head.find("Content-Length: ");
      p.readSome(fd, length == std::string::npos ? 0 : std::stoul(head.substr(length + 16)));
      ::send(fd, signedUrlAnswer.data(), signedUrlAnswer.size(), 0);
      return;
    }
  });
}

/// What the faulty answer's connection does after its bytes.
enum class AfterFault { kClose, kStayOpen };

/// A release service that is also the upload host, on a raw socket: every
/// request is answered as the service would, on a kept connection, but the
/// one whose request line starts with `fault`, which gets `faultBytes` and
/// then the connection's end, or nothing more.
std::unique_ptr<RawPeer> serviceFailingOneRequest(const std::string& fault, const std::string& faultBytes,
                                                  AfterFault after = AfterFault::kClose) {
  return std::make_unique<RawPeer>("127.0.0.1", [fault, faultBytes, after](int fd, RawPeer& p) {
    for (std::string head = p.readHead(fd); !head.empty(); head = p.readHead(fd)) {
      const size_t length = head.find("Content-Length: ");
      // The body is read before the fault is looked for, so the failing request has arrived whole.
      // What the client sees is a missing or broken answer, not a request that was cut off.
      p.readSome(fd, length == std::string::npos ? 0 : std::stoul(head.substr(length + 16)));
      if (startsWith(head, fault)) {
        ::send(fd, faultBytes.data(), faultBytes.size(), 0);
        if (after == AfterFault::kStayOpen) p.stall();
        return;
      }
      std::string body;
      // The blank after the route matters here and in the release line below:
      // "/apiKey/releaseSignedUrl" also starts with "/apiKey/release", and without the blank the
      // signed-URL request would get the release's answer. The key check and the PUT match neither
      // line and get an empty 200. The signed URL points back to this same peer.
      if (startsWith(head, "POST " + kSignedUrlRoute + " "))
        body = R"({"url":")" + p.url("/up?sig=s3cr3t") + R"(","id":"i"})";
      if (startsWith(head, "POST " + kBase + "/apiKey/release ")) body = R"({"url":"https://share.example/s/1"})";
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      ::send(fd, answer.data(), answer.size(), 0);
    }
  });
}

// Counts overlapping matches too, as the search goes on one character after the last find: "aa" is
// found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Ends the connection at each of the four requests, with nothing sent, after an interim answer or
// inside the head of the final one. An interim answer (1xx) announces another, so it counts
// neither as success nor as silence, and the cause names its status. The case of the key check cut
// after "200 OK" matters most: taking that line for the answer would accept a key that was not
// confirmed.
TEST_F(FaultsTest, ARequestWhoseConnectionEndsUnansweredFailsAndIsNeverSentAgain) {
  const std::string closed = "the connection was closed before an answer came";
  struct Case {
    std::string name, fault, faultBytes, lastLogStart, cause;
  };
  const Case cases[] = {
      {"signed URL", "POST " + kSignedUrlRoute + " ", "", "Upload failed: failed to get signed URL: Post ", closed},
      {"upload", "PUT /up", "", "Upload failed: upload to signed URL failed: Put ", closed},
      {"release", "POST " + kBase + "/apiKey/release ", "", "Upload failed: release API failed: Post ", closed},
      {"key check, after an interim answer", "GET " + kBase + "/apiKey/healthCheck", "HTTP/1.1 102 Processing\r\n\r\n",
       "API key invalid: request error: Get ",
       "the connection ended after an interim answer (102), before the final one"},
      {"upload, after an interim answer", "PUT /up", "HTTP/1.1 100 Continue\r\n\r\n",
       "Upload failed: upload to signed URL failed: Put ",
       "the connection ended after an interim answer (100), before the final one"},
      // An answer whose head never ended is no answer, whatever its status line said.
      {"key check, cut after its status line", "GET " + kBase + "/apiKey/healthCheck", "HTTP/1.1 200 OK\r\n",
       "API key invalid: request error: Get ", closed},
      {"signed URL, cut after a length", "POST " + kSignedUrlRoute + " ", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n",
       "Upload failed: failed to get signed URL: Post ", closed},
      {"release, cut inside a header line", "POST " + kBase + "/apiKey/release ",
       "HTTP/1.1 200 OK\r\nContent-Type: applica", "Upload failed: release API failed: Post ", closed},
      {"upload, cut after an interim answer and a status line", "PUT /up",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n", "Upload failed: upload to signed URL failed: Put ",
       "the connection ended after an interim answer (100), before the final one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto peer = serviceFailingOneRequest(c.fault, c.faultBytes);
    ProgramResult r = run(peer->url(kBase), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    // Start and end are checked separately, which leaves out the path between them. url("") is the
    // peer's bare origin, placed after the opening quote of the address.
    EXPECT_TRUE(startsWith(lastLog(r), c.lastLogStart + "\"" + peer->url(""))) << r.err;
    EXPECT_TRUE(lastLog(r).ends_with("\": " + c.cause)) << r.err;
    // HTTP clients may repeat a request by themselves when a connection ends before an answer. A
    // release repeated that way could be made twice, so the peer's record has to hold the
    // request's start exactly once.
    EXPECT_EQ(occurrences(peer->received(), c.fault), 1u) << "sent once, on its own connection";
  }
}

// The reverse of the test before: an interim answer came here too, but the connection did not end.
// The text about a connection that ended must therefore not take the place of the cause that
// libcurl gives.
TEST_F(FaultsTest, AnAnswerLibcurlRefusesAfterAnInterimOneKeepsLibcurlsCause) {
  struct Case {
    std::string name, faultBytes, cause;
  };
  const Case cases[] = {
      {"a status of four digits", "HTTP/1.1 2000 Fine\r\n\r\n", "Unsupported response code in HTTP response"},
      {"no status line", "HTTX/1.1 200 OK\r\n\r\n", "Received HTTP/0.9 when not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The connection stays open: it is libcurl that gives up, not the peer.
    const auto peer = serviceFailingOneRequest("GET " + kBase + "/apiKey/healthCheck",
                                               "HTTP/1.1 100 Continue\r\n\r\n" + c.faultBytes, AfterFault::kStayOpen);
    ProgramResult r = run(peer->url(kBase), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastLog(r),
              "API key invalid: request error: Get \"" + peer->url(kBase) + "/apiKey/healthCheck\": " + c.cause);
  }
}

// These answers start with a complete head and status 200, so the request itself succeeded and the
// failure belongs to reading the body. That is why the message speaks of parsing the response and
// not of getting the signed URL.
TEST_F(FaultsTest, SignedUrlAnswersThatCannotBeReadSaySo) {
  const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // libcurl's cause follows, in its own words, which differ between releases.
  const std::string unread =
      "Upload failed: failed to parse signed URL response: the answer could not be read: Post \"";
  // The first size has more hexadecimal digits than the 16 that fit in 64 bits. The last is the
  // largest signed 64-bit number, which can be read as a size but is not followed by that many
  // bytes.
  const std::pair<std::string, std::string> answers[] = {
      {"a chunk size too long to read", chunked + "ffffffffffffffffff\r\n{\"url\":"},
      {"a negative chunk size", chunked + "-1\r\n{\"url\":"},
      {"a chunk size past the end of the answer", chunked + "7fffffffffffffff\r\n{\"url\":\"http://x/\","},
  };
  for (const auto& [what, answer] : answers) {
    SCOPED_TRACE(what);
    auto service = serviceAnsweringSignedUrlWith(answer);
    ProgramResult r = run(service->url(kBase), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(startsWith(lastLog(r), unread + service->url(kSignedUrlRoute) + "\": ")) << r.err;
  }

  // At 120 KiB this header line exceeds the 100 KiB that libcurl accepts for headers. The head is
  // never completed, so this counts as no answer at all, unlike the cases above. libcurl may
  // report the excess as a lack of memory, which would mislead the reader of the log.
  const std::string longHeader = "X-Long: " + std::string(120 * 1024, 'a');
  auto service = serviceAnsweringSignedUrlWith("HTTP/1.1 200 OK\r\n" + longHeader + "\r\n\r\n{}");
  ProgramResult r = run(service->url(kBase), {"builds/app.apk"});
  const std::string noAnswer = "Upload failed: failed to get signed URL: Post \"" + service->url(kSignedUrlRoute);
  EXPECT_TRUE(startsWith(lastLog(r), noAnswer)) << r.err;
  EXPECT_EQ(lastLog(r).find("Out of memory"), std::string::npos) << r.err;
}

// A 303 tells the client to fetch another address with GET, so the build is not sent there.
TEST_F(FaultsTest, AnUploadRedirectedToAGetSaysSo) {
  FakeReleaseService service;
  service.signUploadsTo(service.origin() + FakeReleaseService::kUploadPath);
  service.answerWith("PUT", FakeReleaseService::kUploadPath, [](const httplib::Request&, httplib::Response& rs) {
    rs.status = 303;
    rs.set_header("Location", "/landing");
  });
  // The landing page answers 200 on purpose: a program that judged the upload by the last status
  // alone would report success with no file stored.
  service.answer("GET", "/landing", 200, "welcome");
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lastLog(r),
            "Upload failed: upload to signed URL failed: the server redirected the upload to a GET "
            "request (303 See Other), which sends no file");
}

// The upload address redirects to itself without end, so the run finishes only because the client
// stops counting at its limit.
TEST_F(FaultsTest, AnUploadFollowsTenRedirectsAndNoMore) {
  FakeReleaseService service;
  const std::string uploadUrl = service.origin() + FakeReleaseService::kUploadPath;
  service.signUploadsTo(uploadUrl);
  service.answerWith("PUT", FakeReleaseService::kUploadPath, [](const httplib::Request&, httplib::Response& rs) {
    rs.status = 307;  // the same request again, body and all
    rs.set_header("Location", FakeReleaseService::kUploadPath);
  });
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(startsWith(lastLog(r), "Upload failed: upload to signed URL failed: Put \"" + uploadUrl + "\": "))
      << r.err;
  size_t puts = 0;
  // The comparison adds 1 for a PUT and 0 for other methods, which leaves out the key check and
  // the signed-URL request.
  for (const auto& request : service.requests()) puts += request.method == "PUT";
  EXPECT_EQ(puts, 11u) << "the first request and ten redirects";
}

// Running out of descriptors is a fault of this machine. Reported as a failed connection, it would
// send the user looking at the network or the service.
TEST_F(FaultsTest, NoFreeDescriptorIsNotAnUnreachableServer) {
  if (underEmulator()) {
    GTEST_SKIP() << "qemu-user holds descriptors of its own (the program, its libraries) under the same limit, "
                    "so no small limit leaves the connection's socket alone without one";
  }
  FakeReleaseService service;
  // At some limit the connection's socket is the first thing that cannot be
  // opened; which one depends on the libraries' own descriptors.
  bool seen = false;
  // A limit of 3 leaves room for standard input, output and error alone. The higher ones let the
  // program get further step by step, until the socket is what fails.
  for (int limit = 3; limit <= 10; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    std::map<std::string, std::string> env = testBuildEnvironment(service.baseUrl());
    env.emplace("DROVIX_API_KEY", kKey);
    // The shell lowers its own limit and then replaces itself with the program, which inherits it.
    // With sh -c the arguments after the script become $0 and $1: here the program and the build.
    // They are passed that way rather than pasted into the script, so their characters need no
    // quoting.
    ProgramResult r = runProgram("/bin/sh",
                                 {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$1\"",
                                  DROVIX_TEST_BUILD_BIN, "builds/app.apk"},
                                 env);
    // Holds at every limit, including those at which the program fails for another reason. The
    // expected message is needed at one of them at least.
    EXPECT_EQ(r.err.find("Couldn't connect to server"), std::string::npos) << r.err;
    seen = seen || r.err.find("no file descriptor is free for a connection (too many open files)") != std::string::npos;
  }
  EXPECT_TRUE(seen) << "no limit left the connection alone without a descriptor";
}

// The whole build is taken before the peer goes quiet, so it is the wait for an answer that has to
// be limited, not just the sending.
TEST_F(FaultsTest, StalledUploadEndsAtTheTimeOut) {
  RawPeer peer("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, kApk.size());
    p.stall();  // the body is in; the answer never comes
  });
  FakeReleaseService service;
  service.signUploadsTo(peer.url("/up?sig=s3cr3t"));
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"}, {{kUploadTimeoutVariable, "1"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(startsWith(lastLog(r), "Upload failed: upload to signed URL failed: Put \"")) << r.err;
  EXPECT_NE(lastLog(r).find("timed out"), std::string::npos) << r.err;
}

/// Whether every byte of `text` is valid UTF-8 and no control byte but the
/// line feed that ends each log line is in it.
bool onlyHarmlessBytes(const std::string& text) {
  // Plain ASCII is judged byte by byte; a tab passes as well as the line feed, while ESC and DEL
  // do not. From 0x80 on, a whole UTF-8 character is decoded and stepped over, so its continuation
  // bytes are not judged by themselves. A lone 0x9b, which some terminals take as the start of a
  // control sequence, does not decode and fails.
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) return false;
      ++i;
      continue;
    }
    const size_t n = support::utf8::decodeStrict(text, i).length;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Two limits meet here: at most 4096 bytes of an error body are shown, and at most 1 MiB (1048576
// bytes) is kept. A 64 KiB body is kept whole, so its exact size is named; of the 4 MiB one the
// program knows just that it is longer than what it kept.
TEST_F(FaultsTest, LargeAndBinaryErrorBodiesAreLoggedHarmlesslyAndCut) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const std::string large(4 << 20, 'L');
  struct Case {
    std::string name, body, wantAfterStatus;
  };
  // An empty third field leaves the shown text unchecked and asks for harmless bytes alone. In the
  // split-character case the body has 4095 + 2 + 10 = 4107 bytes. The limit of 4096 would fall
  // inside the two-byte "é", so the cut moves back to 4095. A body of exactly 4096 bytes is shown
  // whole, without the mark.
  const Case cases[] = {
      {"every byte value", binary, ""},
      {"4 MiB", large, std::string(4096, 'L') + "… [cut: 4096 of more than 1048576 bytes shown]"},
      {"64 KiB", std::string(64 << 10, 'L'), std::string(4096, 'L') + "… [cut: 4096 of 65536 bytes shown]"},
      {"a character across the cut", std::string(4095, 'L') + "é" + std::string(10, 'L'),
       std::string(4095, 'L') + "… [cut: 4095 of 4107 bytes shown]"},
      {"just short of the cut", std::string(4096, 'L'), std::string(4096, 'L')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    service.answer("POST", kSignedUrlRoute, 503, c.body);
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    const std::string prefix = "Upload failed: failed to get signed URL (503): ";
    // Asserted, not expected, because the substr below would throw if the entry were shorter than
    // the prefix.
    ASSERT_TRUE(startsWith(lastLog(r), prefix)) << r.err.substr(0, 200);
    EXPECT_TRUE(onlyHarmlessBytes(r.err));
    if (!c.wantAfterStatus.empty()) {
      // Compared inside EXPECT_TRUE so that a failure prints the end of the entry and not both
      // long texts.
      EXPECT_TRUE(lastLog(r).substr(prefix.size()) == c.wantAfterStatus) << "ends: " << lastLog(r).substr(4000);
    }
  }
}

/// Answers with a body that never ends, as fast as the client takes it.
void answerEndlessly(FakeReleaseService& service, const std::string& method, const std::string& path, int status) {
  service.answerWith(method, path, [status](const httplib::Request&, httplib::Response& rs) {
    rs.status = status;
    // The server library calls the provider again and again until the write fails, which happens
    // once the client has closed the connection. Sent in chunks, the answer has no declared length
    // that could warn the client beforehand.
    rs.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      // Read as JSON, this is an array nested ever deeper. The answer has to be refused for its
      // size, so the expected message speaks of 1 MiB and not of a syntax error.
      static const std::string chunk(64 * 1024, '[');
      return sink.write(chunk.data(), chunk.size());
    });
  });
}

TEST_F(FaultsTest, EndlessAnswersFailWithinBoundedMemory) {
  struct Case {
    std::string name, route;
    int status;
    std::string lastLog;
  };
  const std::string cutMark = std::string(4096, '[') + "… [cut: 4096 of more than 1048576 bytes shown]";
  // An answer with status 200 is needed in full, so exceeding 1 MiB is itself the error. An error
  // answer is useful even in part, so its start is shown with the cut mark.
  const Case cases[] = {
      {"key check error", "GET " + kBase + "/apiKey/healthCheck", 401,
       "API key invalid: server rejected key (401): " + cutMark},
      {"signed URL", "POST " + kSignedUrlRoute, 200,
       "Upload failed: failed to parse signed URL response: the answer is larger than 1 MiB"},
      {"release", "POST " + kBase + "/apiKey/release", 200,
       "Upload failed: failed to parse release API response: the answer is larger than 1 MiB"},
      {"release error", "POST " + kBase + "/apiKey/release", 500,
       "Upload failed: release API failed (500): " + cutMark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    // Splits "GET /path" at its blank into the method and the path under which the service
    // registers the answer.
    const size_t blank = c.route.find(' ');
    answerEndlessly(service, c.route.substr(0, blank), c.route.substr(blank + 1), c.status);
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastLog(r), c.lastLog);
  }
}

// A 200 that arrives while the build is still being sent says nothing about the bytes that were
// not. Taking it as success would release a build that the host holds in part.
TEST_F(FaultsTest, EarlyAnswerToAPartialUploadIsAFailure) {
  writeFile("big.apk", kApk + std::string(20 << 20, 'b'));
  // The full size of the build, which the message names as what should have been sent.
  const std::string declared = std::to_string(kApk.size() + (20 << 20));
  RawPeer early("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, 100000);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, answer.data(), answer.size());
    // The answer must arrive whole: a close with unread bytes would reset it.
    ::shutdown(fd, SHUT_WR);
    // Reads on until the client closes, discarding what it still sends.
    char sink[65536];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
  });
  struct Case {
    std::string name;
    bool redirected;  // the signed URL is on the service, which redirects the upload to the upload host
  };
  const Case cases[] = {
      {"answered by the upload host", false},
      {"answered after a redirect", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    // A 307 repeats the PUT with its body at the new address. The bytes have to be counted for
    // that last request, not for the one that was redirected.
    service.answerWith("PUT", "/moved", [&](const httplib::Request&, httplib::Response& rs) {
      rs.status = 307;
      rs.set_header("Location", early.url("/up?sig=s3cr3t"));
    });
    service.signUploadsTo(c.redirected ? service.origin() + "/moved?sig=s3cr3t" : early.url("/up?sig=s3cr3t"));
    ProgramResult r = run(service.baseUrl(), {"big.apk"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string prefix =
        "Upload failed: upload to signed URL failed: the server answered before the whole file was sent (";
    // How many bytes had gone out when the answer came varies from run to run, so the text is
    // checked up to that number and after it.
    EXPECT_TRUE(startsWith(lastLog(r), prefix)) << r.err;
    EXPECT_TRUE(lastLog(r).ends_with(" of " + declared + " bytes)")) << r.err;
    // The release is looked for by its path instead of counting requests, since the redirected
    // upload also passes through this service.
    for (const auto& request : service.requests()) EXPECT_NE(request.path, kBase + "/apiKey/release");
  }
}

TEST_F(FaultsTest, KeyEchoedByAServerIsRedacted) {
  // Builds a handler that sends back the request line, the headers and the key itself. The key
  // thus comes back both inside "Authorization: Bearer" and as plain text at the very end of the
  // body.
  const auto echoHead = [](int status) {
    return [status](const httplib::Request& rq, httplib::Response& rs) {
      std::string head = rq.method + " " + rq.target + "\n";
      for (const auto& [name, value] : rq.headers) head += name + ": " + value + "\n";
      rs.status = status;
      rs.set_content(head + "key=" + kKey, "text/plain");
    };
  };
  struct Case {
    std::string name, route;
    int status;
    std::string lastLogStart, lastLogEnd;
  };
  const Case cases[] = {
      {"key check", "GET " + kBase + "/apiKey/healthCheck", 400, "API key invalid: server rejected key (400): GET ",
       "key=[redacted]"},
      {"signed URL", "POST " + kSignedUrlRoute, 500, "Upload failed: failed to get signed URL (500): POST ",
       "key=[redacted]"},
      {"release", "POST " + kBase + "/apiKey/release", 502, "Upload failed: release API failed (502): POST ",
       "key=[redacted]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    const size_t blank = c.route.find(' ');
    service.answerWith(c.route.substr(0, blank), c.route.substr(blank + 1), echoHead(c.status));
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});  // fails if the key shows anywhere
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(startsWith(lastLog(r), c.lastLogStart)) << r.err;
    EXPECT_TRUE(lastLog(r).ends_with(c.lastLogEnd)) << r.err;
    // The header's name and scheme stay readable; the key alone is replaced.
    EXPECT_NE(lastLog(r).find("Authorization: Bearer [redacted]"), std::string::npos) << r.err;
  }

  // In a share URL, and in a signed URL that cannot be used.
  FakeReleaseService service;
  // The key is in a successful answer this time, so redaction has to cover what the program prints
  // as a result and not just its errors. The release itself still counts as done.
  service.answer("POST", kBase + "/apiKey/release", 200, R"({"url":"https://share.example/)" + kKey + R"("})");
  ProgramResult shared = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(shared.status, 0);
  EXPECT_EQ(lastLog(shared), "🎉 Upload complete!");
  // The fifth of the six entries that a successful run logs.
  EXPECT_EQ(logMessages(shared.err).at(4), "Shareable URL: https://share.example/[redacted]");

  // Such an address is refused for what it holds before its scheme is looked at.
  service.signUploadsTo("ftp://" + kKey + "/x");
  ProgramResult refused = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(lastLog(refused), "Upload failed: upload to signed URL failed: the signed URL carries the API key");
}

// Redaction that looks for the whole key misses one that a cut has split, and nearly all of it
// would then be shown. A piece at the end of a cut text that could be the start of the key
// therefore has to go as well.
TEST_F(FaultsTest, NoPartOfTheKeyShowsWhereAnAnswerWasCut) {
  const std::string keyCheck = kBase + "/apiKey/healthCheck";
  const std::string rejected = "API key invalid: server rejected key (401): ";
  // The longest part of the key that is still not the key.
  const std::string allButLast = kKey.substr(0, kKey.size() - 1);
  // Has to match the program's limit for a kept answer, the 1048576 bytes named in the cut marks
  // above.
  constexpr size_t kKept = 1 << 20;

  // Kept up to its limit, the key across the cut; an escape of a megabyte
  // before it, redacted, draws the end of what was kept into what is shown.
  const std::string escaped = allButLast + "&#x" + std::string(kKept - 64, '0') + "31;";
  const std::string then = " then ";
  std::string body = escaped + then;
  // The dots fill the body up to exactly kKept with allButLast at its end. For a key of n
  // characters that leaves 64 - 3 - 3 - 6 - 2(n - 1) = 54 - 2n dots, so kKey may have at most 27
  // characters; a longer one would make the count wrap around.
  body += std::string(kKept - allButLast.size() - body.size(), '.') + allButLast;
  ASSERT_EQ(body.size(), kKept);
  // The key's last character comes first after the limit, so the program keeps all of the key but
  // that.
  body += kKey.substr(allButLast.size()) + " and more";
  FakeReleaseService service;
  service.answer("GET", keyCheck, 401, body);
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  const std::string shown =
      "[redacted]" + then + std::string(kKept - escaped.size() - then.size() - allButLast.size(), '.') + "[redacted]";
  // Makes sure that the text fits in the 4096 bytes that are shown. The cut mark expected below
  // then comes from the limit on what is kept, not from the one on what is shown.
  ASSERT_LE(shown.size(), 4096u);
  EXPECT_EQ(lastLog(r), rejected + shown + "… [cut: " + std::to_string(shown.size()) + " of more than " +
                            std::to_string(kKept) + " bytes shown]");

  // A body that broke off, at the key's last character or inside an escape.
  struct Case {
    std::string name, sent;
  };
  const Case cases[] = {
      {"before the last character", "unknown key " + allButLast},
      {"inside a percent escape", "unknown key " + allButLast + "%3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The head promises 1000 bytes and the connection ends after a few, so the body is incomplete
    // although it is far below both limits.
    const auto peer = serviceFailingOneRequest("GET " + keyCheck,
                                               "HTTP/1.1 401 Unauthorized\r\nContent-Length: 1000\r\n\r\n" + c.sent);
    ProgramResult broken = run(peer->url(kBase), {"builds/app.apk"});
    EXPECT_EQ(broken.status, 1);
    // "%3" is the first half of "%31", again the key's last character. It has to disappear with
    // the rest, since it would hint at that character.
    EXPECT_EQ(lastLog(broken), rejected + "unknown key [redacted]");
  }
}

TEST_F(FaultsTest, AKeyEchoedJsonEscapedOrPercentEncodedIsRedactedToo) {
  const std::string key = "dx+Q7/k\xc3\xa4=<&>";  // "dx+Q7/kä=<&>"
  FakeReleaseService service;
  service.answer(
      "GET", kBase + "/apiKey/healthCheck", 401,
      R"({"error":"unknown key dx+Q7\/k\u00E4=\u003c\u0026\u003e","query":"key=dx%2BQ7%2Fk%c3%a4%3D%3C%26%3E"})");
  // The environment is put together by hand because this run needs a key other than kKey.
  std::map<std::string, std::string> env = testBuildEnvironment(service.baseUrl());
  env.emplace("DROVIX_API_KEY", key);
  ProgramResult r = runProgram(DROVIX_TEST_BUILD_BIN, {"builds/app.apk"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      lastLog(r),
      R"(API key invalid: server rejected key (401): {"error":"unknown key [redacted]","query":"key=[redacted]"})");
}

// With the key "key", replacing it throughout the finished message would also mangle "API key
// invalid" and "rejected key". The expected text shows that what the server sent is redacted
// before it is joined to the program's own words.
TEST_F(FaultsTest, AKeyThatIsAlsoAWordLeavesOurOwnTextsAlone) {
  FakeReleaseService service;
  service.answer("GET", kBase + "/apiKey/healthCheck", 401, "unknown key");
  // Not through run(), which would find the key "key" in our own texts.
  std::map<std::string, std::string> env = testBuildEnvironment(service.baseUrl());
  env.emplace("DROVIX_API_KEY", "key");
  ProgramResult r = runProgram(DROVIX_TEST_BUILD_BIN, {"builds/app.apk"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lastLog(r), "API key invalid: server rejected key (401): unknown [redacted]");
}

TEST_F(FaultsTest, EachLogEntryIsOneLineWhateverTheServerSends) {
  // Starts with a line feed and a time stamp, so that, written out raw, it would look like two
  // genuine log entries, the second of them announcing success.
  const std::string forged =
      "\n2026/01/01 00:00:00 Shareable URL: https://evil.example/s/1\n2026/01/01 00:00:00 🎉 Upload complete!";
  const std::string forgedShown =
      "\\n2026/01/01 00:00:00 Shareable URL: https://evil.example/s/1\\n2026/01/01 00:00:00 🎉 Upload complete!";
  // Never connected to: the address fails to parse first.
  const std::string uploadUrl = nowhere_.url(FakeReleaseService::kUploadPath);
  struct Case {
    std::string name, route;
    int status;
    std::string body;
    int wantStatus;
    std::string lastLog;
    std::string shareUrlLine = {};  // after a success
  };
  // Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
  // clang-format off
  const Case cases[] = {
      {"error body", "GET " + kBase + "/apiKey/healthCheck", 401, "denied" + forged, 1,
       "API key invalid: server rejected key (401): denied" + forgedShown},
      {"signed URL with CR LF", "POST " + kSignedUrlRoute, 200,
       R"({"url":")" + uploadUrl + R"(\r\n2026/01/01 00:00:00 🎉 Upload complete!","id":"i"})", 1,
       "Upload failed: parse \"" + uploadUrl + "\\x0d\\n2026/01/01 00:00:00 🎉 Upload complete!\": invalid control character in URL"},
      {"share URL with a line feed", "POST " + kBase + "/apiKey/release", 200,
       R"({"url":"https://share.example/s/1\n2026/01/01 00:00:00 Upload failed: nothing"})", 0, "🎉 Upload complete!",
       "Shareable URL: https://share.example/s/1\\n2026/01/01 00:00:00 Upload failed: nothing"},
      {"share URL with a line separator and bidirectional marks", "POST " + kBase + "/apiKey/release", 200,
       R"({"url":"https://share.example/s/tok\u2028FAKE 2026/12/17 00:00:00 \u200f\u061c\ufeff"})", 0, "🎉 Upload complete!",
       "Shareable URL: https://share.example/s/tok\\u2028FAKE 2026/12/17 00:00:00 \\u200f\\u061c\\ufeff"},
      {"bidirectional override and a raw CSI byte", "GET " + kBase + "/apiKey/healthCheck", 401,
       "user \xe2\x80\xae" "gpj.exe \x9b" "2J end", 1, "API key invalid: server rejected key (401): user \\u202egpj.exe \\x9b2J end"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    const size_t blank = c.route.find(' ');
    service.answer(c.route.substr(0, blank), c.route.substr(blank + 1), c.status, c.body);
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    EXPECT_EQ(r.status, c.wantStatus) << r.err;
    const auto log = logMessages(r.err);  // fails on any line without a stamp
    EXPECT_EQ(lastLog(r), c.lastLog);
    EXPECT_TRUE(onlyHarmlessBytes(r.err));
    if (c.wantStatus == 0) {
      // Asserted because the next line indexes the list. A forged line that got through would also
      // raise the count above six.
      ASSERT_EQ(log.size(), 6u) << r.err;
      EXPECT_EQ(log[4], c.shareUrlLine);
    }
  }
}

// For an https address the client first asks the proxy with CONNECT for a tunnel. A 403 at that
// point is the proxy's, and reporting it as "server rejected key (403)" would blame the key, which
// the service has not even seen.
TEST_F(FaultsTest, ProxyRefusingTheTunnelIsNamedAsSuch) {
  RawPeer proxy("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    const std::string answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    (void)!::write(fd, answer.data(), answer.size());
  });
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  // The proxy refuses before anything reaches the service, so none is needed.
  const std::string serviceHost = "localhost:" + std::to_string(nowhere_.port());
  // The variable is found in lower case, in upper case and in its form for all protocols.
  for (const std::string variable : {"https_proxy", "HTTPS_PROXY", "all_proxy"}) {
    SCOPED_TRACE(variable);
    ProgramResult r = run("https://" + serviceHost + kBase, {"builds/app.apk"}, {{variable, proxyUrl}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastLog(r), "API key invalid: request error: Get \"https://" + serviceHost + kBase +
                              "/apiKey/healthCheck\": CONNECT tunnel failed, response 403");
  }
  // Shows that the refusal came in answer to a request for this very host and port.
  EXPECT_NE(proxy.received().find("CONNECT " + serviceHost), std::string::npos);
}

TEST_F(FaultsTest, NoCredentialReachesAnotherHost) {
  // Another host name for the same loopback address: to libcurl another host,
  // and an address that every machine has (macOS's loopback is 127.0.0.1 alone).
  RawPeer other("localhost", [](int fd, RawPeer& p) {
    // A PUT brings the build along; it is read first so that closing does not reset the connection
    // and lose the answer.
    if (p.readHead(fd).starts_with("PUT")) p.readSome(fd, kApk.size());
    const std::string answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndenied";
    (void)!::write(fd, answer.data(), answer.size());
  });
  FakeReleaseService service;
  // The key check is redirected there, and the signed URL points there.
  service.answerWith("GET", kBase + "/apiKey/healthCheck", [&](const httplib::Request&, httplib::Response& rs) {
    // The program follows the redirect, but the Authorization header was meant for the first host
    // and must not go along.
    rs.status = 302;
    rs.set_header("Location", other.url("/check"));
  });
  ProgramResult checked = run(service.baseUrl(), {"builds/app.apk"});
  // The 403 comes from the other host, which shows that the redirect was followed and that its
  // final answer counts.
  EXPECT_EQ(lastLog(checked), "API key invalid: server rejected key (403): denied");

  // Takes the place of the redirect, so that the second run gets past the key check and reaches
  // the upload.
  service.answer("GET", kBase + "/apiKey/healthCheck", 200, "");
  service.signUploadsTo(other.url("/up?sig=s3cr3t"));
  ProgramResult uploaded = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(lastLog(uploaded), "Upload failed: upload to signed URL failed (403): denied");

  const std::string seen = other.received();
  // These two come first because they show that both requests reached the other host. Without
  // them, finding no credential in its record would prove nothing.
  EXPECT_NE(seen.find("GET /check"), std::string::npos);
  EXPECT_NE(seen.find("PUT /up?sig=s3cr3t"), std::string::npos);
  EXPECT_EQ(seen.find("Authorization"), std::string::npos) << seen;
  // Looks for the key itself as well, in case it travels in the address, the body or a header of
  // another name.
  EXPECT_EQ(seen.find(kKey), std::string::npos);
}

// A build is checked first and opened for the upload after the key check, and the file may change
// in between or later. A change during the key check has to be found when the build is opened,
// before a signed URL is requested. One during the signed-URL request comes after that opening and
// shows while the build is being sent.
TEST_F(FaultsTest, BuildFileChangedBetweenCheckAndUpload) {
  const std::string notTheChecked = "Upload failed: open builds/app.apk: not the file that was checked";
  const std::string keyCheck = "GET " + kBase + "/apiKey/healthCheck";
  struct Case {
    std::string name;
    std::string route;  // the request during which the file changes
    std::function<void()> change;
    bool duringThePut;    // the last log line names the upload address first
    std::string lastLog;  // prefix of the last log line (after that); empty: success
    size_t requests;      // what the service was sent whole before the failure
  };
  const Case cases[] = {
      {"removed", keyCheck, [] { fs::remove("builds/app.apk"); }, false,
       "Upload failed: open builds/app.apk: no such file or directory", 1},
      {"replaced by a directory", keyCheck,
       [] {
         // The name exists again afterwards, so its presence alone tells nothing; what is opened
         // has to be the file that was checked.
         fs::remove("builds/app.apk");
         fs::create_directory("builds/app.apk");
       },
       false, notTheChecked, 1},
      // A pipe without a writer would hold a blocking open forever.
      {"replaced by a pipe", keyCheck,
       [] {
         // The path now leads to something that is not a regular file, and the message says so
         // instead of comparing it with the checked one.
         fs::remove("builds/app.apk");
         ::mkfifo("builds/app.apk", 0600);
       },
       false, "Upload failed: open builds/app.apk: not a regular file", 1},
      {"renamed over by a file that is no ZIP", keyCheck,
       [] {
         // Renaming over the path puts a different file there in one step, so there is no moment
         // at which the name is missing.
         writeFile("builds/other", "not a build at all");
         fs::rename("builds/other", "builds/app.apk");
       },
       false, notTheChecked, 1},
      {"renamed over by another ZIP", keyCheck,
       [] {
         // The bytes are the same as those of the checked build, yet it is refused: the file
         // itself is compared and not its content.
         writeFile("builds/other", kApk);
         fs::rename("builds/other", "builds/app.apk");
       },
       false, notTheChecked, 1},
      {"rewritten in place from its first byte", keyCheck,
       [] { std::ofstream("builds/app.apk", std::ios::binary | std::ios::in) << "MZ"; }, false, notTheChecked, 1},
      {"shrunk", "POST " + kSignedUrlRoute, [] { fs::resize_file("builds/app.apk", 100); }, true,
       "http: ContentLength=" + std::to_string(kApk.size()) + " with Body length 100", 2},
      // Its first bytes are still the declared ones, but it is not the build that was checked.
      {"grown", "POST " + kSignedUrlRoute, [] { std::ofstream("builds/app.apk", std::ios::app) << "more bytes"; }, true,
       "builds/app.apk changed while it was being sent", 2},
  };
  // Each case runs against its own service and a newly written build.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("builds/app.apk", kApk);
    FakeReleaseService service;
    const size_t blank = c.route.find(' ');
    const std::string method = c.route.substr(0, blank), path = c.route.substr(blank + 1);
    const std::string uploadUrl = service.origin() + FakeReleaseService::kUploadPath;
    const std::string signedAnswer = R"({"url":")" + uploadUrl + R"(","id":"i"})";
    // The change is made before the answer is sent. The program waits for that answer, so the file
    // has changed by the time it takes its next step, without depending on timing.
    service.answerWith(method, path,
                       [change = c.change, method, signedAnswer](const httplib::Request&, httplib::Response& rs) {
                         change();
                         rs.status = 200;
                         // The key check needs no body; the signed-URL request gets a usable
                         // address, so the run goes on to the upload.
                         rs.set_content(method == "GET" ? "" : signedAnswer, "application/json");
                       });
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    if (c.lastLog.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      const auto requests = service.requests();
      ASSERT_EQ(requests.size(), 4u);
      EXPECT_TRUE(requests[2].body == kApk) << "exactly the declared bytes are sent";
    } else {
      EXPECT_EQ(r.status, 1);
      const std::string putPrefix = "Upload failed: upload to signed URL failed: Put \"" + uploadUrl + "\": ";
      // For a failure during the PUT the expected text follows the upload address; otherwise it is
      // the start of the entry.
      EXPECT_TRUE(startsWith(lastLog(r), (c.duringThePut ? putPrefix : "") + c.lastLog)) << r.err;
      if (!c.duringThePut) {
        EXPECT_EQ(service.requests().size(), c.requests) << "nothing is sent after the key check";
      }
    }
    // A case may leave a directory or a pipe under this name. The next writeFile could not replace
    // the directory, and opening the pipe for writing would wait for a reader.
    fs::remove_all("builds/app.apk");
  }
}

TEST_F(FaultsTest, ABuildWhoseLinkIsRepointedAfterTheCheckIsNotSent) {
  writeFile("checked.apk", kApk);
  // Begins with a ZIP local file header, so checking extension and signature again would accept
  // it. Only a comparison with the file that was checked tells the two apart.
  writeFile("swapped.apk", "PK\x03\x04 but another file");
  fs::create_symlink("checked.apk", "link.apk");
  FakeReleaseService service;
  service.answerWith("GET", kBase + "/apiKey/healthCheck", [](const httplib::Request&, httplib::Response& rs) {
    // Removes the link and not the file it points to, so checked.apk still exists unchanged; what
    // differs is where the name leads.
    fs::remove("link.apk");
    fs::create_symlink("swapped.apk", "link.apk");
    rs.status = 200;
  });
  ProgramResult r = run(service.baseUrl(), {"link.apk"});
  EXPECT_EQ(r.status, 1);
  // The message names the path that the user gave, not the target of the link.
  EXPECT_EQ(lastLog(r), "Upload failed: open link.apk: not the file that was checked");
  EXPECT_EQ(service.requests().size(), 1u) << "no request after the key check";
}

}  // namespace
}  // namespace drovix::test_support
