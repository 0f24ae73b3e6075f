// Prints what the upload's speed on this machine hangs on, for the tables:
//   "CPU: <model>; L1d <n> KiB, L2 <n> KiB per core; upload block <n> KiB."
// The cache sizes and the block are drovix's own reading of the machine.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include "service/upload_block.h"
#include "support/cpu_cache.h"

namespace {

std::string cpuModel() {
#if defined(__APPLE__)
  char name[256] = {};
  std::size_t size = sizeof name - 1;
  if (::sysctlbyname("machdep.cpu.brand_string", name, &size, nullptr, 0) == 0) return name;
#else
  // Virtual machines often name the model vaguely ("AMD EPYC"); the family
  // and model numbers tell its generations apart.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string name;
  std::string family;
  std::string model;
  for (std::string line; std::getline(cpuinfo, line) && line.find(':') != std::string::npos;) {
    const std::string value = line.substr(std::min(line.find(':') + 2, line.size()));
    if (line.rfind("model name", 0) == 0) name = value;
    if (line.rfind("cpu family", 0) == 0) family = value;
    if (line.rfind("model\t", 0) == 0) model = value;
  }
  if (!name.empty() && !family.empty()) return name + " (family " + family + ", model " + model + ")";
  if (!name.empty()) return name;
#endif
  return "unknown model";
}

std::string kib(long long bytes) { return bytes > 0 ? std::to_string(bytes / 1024) + " KiB" : "not reported"; }

}  // namespace

int main() {
  std::printf("CPU: %s; L1d %s, L2 %s per core; upload block %s.\n", cpuModel().c_str(),
              kib(static_cast<long long>(support::dataCacheBytes(support::CacheLevel::kFirst))).c_str(),
              kib(static_cast<long long>(support::dataCacheBytes(support::CacheLevel::kSecond))).c_str(),
              kib(static_cast<long long>(drovix::uploadBlockSize())).c_str());
}
