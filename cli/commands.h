#pragma once

#include "cli/arguments.h"

namespace quill::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRowFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs a parsed command line and returns the exit status.
int run(const Arguments& arguments);

}  // namespace quill::cli
