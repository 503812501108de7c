// A test-only build of the program: the "!" key ends it the way
// TARNWICK_TEST_CRASH says (segv, abort, bus, fpe, ill, throw), so that the
// tests can see the terminal given back on every fatal end.
#include <signal.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "wizard/app.hpp"

namespace {

[[noreturn]] void crash(const std::string& how) {
  if (how == "segv") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (how == "fpe") {
    volatile int zero = 0;
    volatile int one = 1;
    one = one / zero;
  } else if (how == "ill") {
    __builtin_trap();
  } else if (how == "bus") {
    raise(SIGBUS);
  } else if (how == "throw") {
    throw std::runtime_error("a fault nobody caught");
  }
  std::abort();
}

class CrashingApp : public wizard::WizardApp {
 public:
  using WizardApp::WizardApp;
  tui::Command update(const tui::Message& message) override {
    if (const auto* key = std::get_if<tui::Key>(&message); key && key->name() == "!") {
      const char* how = std::getenv("TARNWICK_TEST_CRASH");
      crash(how ? how : "abort");
    }
    return WizardApp::update(message);
  }
};

}  // namespace

int main() {
  const tui::Environment env = tui::Environment::fromProcess();
  const auto context = tui::RenderContext::fromEnvironment(env, isatty(STDOUT_FILENO) == 1);
  CrashingApp app(wizard::initialModel(wizard::loadStart(env), context.eastAsian),
                  wizard::makeTheme(context));
  return tui::run(app, context.eastAsian) ? 1 : 0;
}
