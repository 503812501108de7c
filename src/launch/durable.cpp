#include "launch/durable.hpp"

#include <algorithm>

#include "process/process_tree.hpp"
#include "tui/text.hpp"

namespace launch {

namespace {

// The pane's first process: `$$` is the id the launch records, so the mark
// it hands on (the one every process of the launch carries) is complete
// only here. exec keeps the id: the shell that runs the command text is
// the recorded process, with the whole mark in its environment.
constexpr std::string_view kMarkPrologue =
    "TARNWICK_LAUNCH=$$$TARNWICK_LAUNCH; export TARNWICK_LAUNCH; exec \"$0\" \"$@\"";

// A TERM that may go into a tmux option as it stands: tmux reads
// "pattern:features" lists, so ",", ":" and the like stay out.
bool plainTerminalName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '+';
  });
}

void option(std::vector<std::string>& argv, std::string_view flags, std::string_view name,
            std::string value) {
  argv.insert(argv.end(),
              {"set-option", std::string(flags), std::string(name), std::move(value), ";"});
}

}  // namespace

TerminalShape terminalShape(const tui::Environment& env, int columns, int rows,
                            const std::function<bool(std::string_view)>& hasTerminfo) {
  TerminalShape shape;
  shape.columns = columns;
  shape.rows = rows;
  for (std::string_view inner : {"tmux-256color", "screen-256color"}) {
    if (hasTerminfo(inner)) {
      shape.inner = inner;
      break;
    }
  }
  const std::string colorTerm = tui::lowerAscii(env.value("COLORTERM"));
  const std::string_view term = env.value("TERM");
  if ((colorTerm == "truecolor" || colorTerm == "24bit") && plainTerminalName(term))
    shape.trueColorOuter = term;
  return shape;
}

std::vector<std::string> durableStartCommand(const DurableTarget& target,
                                             const TerminalShape& shape, const std::string& folder,
                                             const LaunchPlan& plan) {
  std::vector<std::string> argv = {target.tmux,    "-S", target.socket, "-f", "/dev/null",
                                   "start-server", ";"};
  option(argv, "-g", "status", "off");
  option(argv, "-g", "escape-time", "10");
  if (!shape.inner.empty())
    option(argv, "-g", "default-terminal", shape.inner);
  if (!shape.trueColorOuter.empty())
    option(argv, "-as", "terminal-features", "," + shape.trueColorOuter + ":RGB");
  argv.insert(argv.end(), {"new-session", "-d", "-P", "-F", "#{pane_pid}", "-s", target.session});
  if (shape.columns > 0 && shape.rows > 0) {
    argv.insert(argv.end(),
                {"-x", std::to_string(shape.columns), "-y", std::to_string(shape.rows)});
  }
  if (!folder.empty())
    argv.insert(argv.end(), {"-c", folder});
  argv.insert(argv.end(), {"--", "/bin/sh", "-c", std::string(kMarkPrologue)});
  argv.insert(argv.end(), plan.argv.begin(), plan.argv.end());
  return argv;
}

std::vector<std::string> durableEnvironment(std::vector<std::string> env,
                                            std::string_view startedAt) {
  const std::string prefix = std::string(process::kLaunchMarkVariable) + "=";
  std::erase_if(env, [&prefix](const std::string& entry) { return entry.starts_with(prefix); });
  env.push_back(prefix + "@" + std::string(startedAt));
  return env;
}

}  // namespace launch
