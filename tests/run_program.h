#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drovix::test_support {

/// What a finished program left behind.
struct ProgramResult {
  int status = -1;  ///< exit status, or 128 + signal
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

/// Runs `program` with `args` (argument 0 is added) and an environment of
/// `env` only, standard input from /dev/null and both outputs captured in
/// pipes, so that it never sees a terminal. Kills it after 120 s. A child
/// that has not reached its exec after 30 s (which happens under qemu-user)
/// is killed and started again, up to three starts in all. The
/// standard descriptors in `closed` (0, 1, 2) are closed when it starts
/// instead, as a shell's `<&- >&- 2>&-` leaves them.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::vector<int>& closed = {});

}  // namespace drovix::test_support
