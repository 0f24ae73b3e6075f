// What progress reporting costs an upload: the same upload through the
// client's uploadBuild, interleaved, with no progress channel, with a channel
// a receiver takes one value from per 60 Hz frame (as the screen does), and
// with a receiver that takes every value at once (the most hand-overs).
// Needs the bench sink listening at the address in DROVIX_TEST_SERVICE_URL
// (its embedded configuration is a test build's).
//
// Usage: drovix-bench-progress FILE RUNS
// Prints, per mode: median, min and max wall seconds, median CPU seconds of
// the process (all threads), and the median count of values received.
//
// Usage: drovix-bench-progress --lag FILE
// One upload with a receiver that takes every value; prints
// "last-below-one <s> values <n>": the monotonic clock when the last value
// below 1.0 arrived, to set against the sink's time for the upload's last byte.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/progress_channel.h"
#include "config/config.h"
#include "service/upload.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Mode { kNone, kFrames, kEager };
constexpr Mode kModes[] = {Mode::kNone, Mode::kFrames, Mode::kEager};
constexpr const char* kModeNames[] = {"no channel", "channel, 60 Hz receiver", "channel, eager receiver"};

struct Sample {
  double wall = 0;
  double cpu = 0;
  double received = 0;
};

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

/// The file at `path` as the upload's caller has checked it: the bench
/// measures the upload alone.
drovix::CheckedFile accepted(const std::string& path) {
  drovix::Result<drovix::ReadOnlyFile> file = drovix::ReadOnlyFile::open(path);
  return file.ok() ? drovix::CheckedFile{file->identity(), ""} : drovix::CheckedFile{};
}

Sample uploadOnce(const std::string& path, Mode mode) {
  drovix::ProgressChannel channel;
  long received = 0;
  std::thread receiver;
  if (mode != Mode::kNone) {
    receiver = std::thread([&] {
      const auto frame = std::chrono::microseconds(16667);
      auto next = Clock::now() + frame;
      while (channel.receive()) {
        ++received;
        if (mode == Mode::kFrames) {
          std::this_thread::sleep_until(next);
          next = std::max(next + frame, Clock::now());
        }
      }
    });
  }
  const double cpuBefore = cpuSeconds();
  const auto start = Clock::now();
  const drovix::Result<std::string> shareUrl =
      drovix::uploadBuild("bench-key", path, accepted(path), mode == Mode::kNone ? nullptr : &channel);
  const std::chrono::duration<double> wall = Clock::now() - start;
  if (receiver.joinable()) receiver.join();
  const double cpu = cpuSeconds() - cpuBefore;
  if (!shareUrl.ok() || shareUrl->empty()) {
    std::fprintf(stderr, "drovix-bench-progress: upload failed: %s\n",
                 shareUrl.ok() ? "no share URL" : shareUrl.error().message().c_str());
    std::exit(1);
  }
  return {wall.count(), cpu, static_cast<double>(received)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// How late the progress is: see the usage above.
int reportLag(const std::string& path) {
  drovix::ProgressChannel channel;
  double lastBelowOne = 0;
  long received = 0;
  std::thread receiver([&] {
    while (const std::optional<double> value = channel.receive()) {
      ++received;
      if (*value < 1.0) lastBelowOne = monotonicSeconds();
    }
  });
  const drovix::Result<std::string> shareUrl = drovix::uploadBuild("bench-key", path, accepted(path), &channel);
  receiver.join();
  if (!shareUrl.ok()) {
    std::fprintf(stderr, "drovix-bench-progress: upload failed: %s\n", shareUrl.error().message().c_str());
    return 1;
  }
  std::printf("last-below-one %.6f values %ld\n", lastBelowOne, received);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--lag") {
    drovix::setConfig(drovix::loadConfig());
    return reportLag(argv[2]);
  }
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: drovix-bench-progress FILE RUNS\n");
    return 2;
  }
  drovix::setConfig(drovix::loadConfig());
  const std::string path = argv[1];
  const int runs = std::atoi(argv[2]);

  std::vector<Sample> samples[3];
  for (int run = 0; run < runs; ++run) {
    for (int m = 0; m < 3; ++m) samples[m].push_back(uploadOnce(path, kModes[m]));
  }

  std::printf("| mode | median wall s | min | max | median CPU s | values received |\n");
  std::printf("| --- | --- | --- | --- | --- | --- |\n");
  for (int m = 0; m < 3; ++m) {
    std::vector<double> wall, cpu, received;
    for (const Sample& s : samples[m]) {
      wall.push_back(s.wall);
      cpu.push_back(s.cpu);
      received.push_back(s.received);
    }
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %.0f |\n", kModeNames[m], median(wall),
                *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()), median(cpu),
                median(received));
  }
}
