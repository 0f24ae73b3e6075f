// What progress reporting costs an upload: the same upload through the
// client's doUploadApp, interleaved, with no progress channel, with a channel
// a receiver takes one value from per 60 Hz frame (as the screen does), and
// with a receiver that takes every value at once (the most hand-overs).
// Needs the bench sink listening at the address in DROVIX_TEST_SERVICE_URL
// (its embedded configuration is a test build's).
//
// Usage: drovix-bench-progress FILE RUNS
// Prints, per mode: median, min and max wall seconds, median CPU seconds of
// the process (all threads), and the median count of values received.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/progress_channel.h"
#include "config/config.h"
#include "service/client.h"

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
  auto [shareUrl, error] = drovix::doUploadApp("bench-key", path, mode == Mode::kNone ? nullptr : &channel);
  const std::chrono::duration<double> wall = Clock::now() - start;
  if (receiver.joinable()) receiver.join();
  const double cpu = cpuSeconds() - cpuBefore;
  if (error || shareUrl.empty()) {
    std::fprintf(stderr, "drovix-bench-progress: upload failed: %s\n", error ? error->message().c_str() : "no share URL");
    std::exit(1);
  }
  return {wall.count(), cpu, static_cast<double>(received)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: drovix-bench-progress FILE RUNS\n");
    return 2;
  }
  drovix::setConfig(drovix::LoadConfig());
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
