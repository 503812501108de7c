// The settings this build was configured with, alone in a file: the tests'
// build of the program compiles only this file again, with its own.
#include "launch/launch.hpp"

#ifndef TARNWICK_OPENROUTER_BASE_URL
#define TARNWICK_OPENROUTER_BASE_URL "https://openrouter.ai"
#endif
#ifndef TARNWICK_LAUNCH_PATH
#define TARNWICK_LAUNCH_PATH "/root/.asdf/shims:/root/.bun/bin:/usr/local/bin:/usr/bin:/bin"
#endif

namespace launch {

LaunchSettings buildSettings() {
  return {TARNWICK_OPENROUTER_BASE_URL, TARNWICK_LAUNCH_PATH};
}

}  // namespace launch
