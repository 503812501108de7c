// The run loop: takes the terminal, delivers messages one at a time to an
// application's update, draws its view at most 60 times a second, and gives
// the terminal back on every end (quit, SIGINT, SIGTERM, error).
#pragma once

#include <optional>
#include <string>

#include "tui/message.hpp"

namespace tui {

// An application of the model/update/view kind, as the loop sees it.
class Application {
 public:
  virtual ~Application() = default;
  virtual Command init() = 0;
  virtual Command update(const Message& message) = 0;
  virtual std::string view() const = 0;
  // Bytes written to the terminal once, right after the first frame (a
  // query whose answer comes back as a message); none by default.
  virtual std::string terminalQuery() const { return {}; }
};

// Runs `app` in the alternate screen until it quits or SIGINT or SIGTERM
// arrives; rows are measured with the given width mode. Returns an error
// text when the terminal could not be had or read; the terminal is
// restored before this returns, in every case.
std::optional<std::string> run(Application& app, bool eastAsianWidths);

}  // namespace tui
