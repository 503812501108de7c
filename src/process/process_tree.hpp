// The process library owns the launched agents' processes: what /proc says
// (proc.hpp), the launch's mark, whether a record still names its agent and
// Stop (here), and tmux (tmux.hpp). The store keeps the records; the wizard
// and the launch use this.
//
// The recorded agent's processes: whether a recorded id still names the
// launched agent, and stopping every process of that launch. A launch
// marks its processes with a variable made from the recorded id and start
// time; the identity check and the stop go by that mark, never by a
// process group or session (the user's login shell shares those).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "process/tmux.hpp"
#include "store/session.hpp"

namespace process {

// The variable a launch hands to its shell, and so to the agent and to
// everything the agent starts, daemons it detaches included.
inline constexpr std::string_view kLaunchMarkVariable = "TARNWICK_LAUNCH";

// The mark of the launch that `session` records: "<pid>@<started_at>".
// Unique per launch: no two living processes share an id, and an id is
// reused only after its process ended.
std::string launchMark(const store::SessionState& session);

// Whether the recorded session's process is alive and still the agent that
// was launched: an id above 1 that is not this program, a living process
// of this user that may be signalled (not a zombie), started at the
// recorded start ticks (without them: no later than the recorded start
// time), and whose environment carries the launch's mark. A shell the
// launch fell back to after the agent failed carries no mark, nor does any
// other process that took the id. Anything that cannot be checked, a start
// time that does not parse included, counts as not running: a record must
// never lead to a foreign process.
bool isRecordedAgent(const store::SessionState& session);

// Whether the recorded process is gone, or another process has its id
// since (another start time): the launch has ended for sure. A process that
// is still the recorded one but does not carry the mark (yet: a launch in
// the middle of its exec; or any more: the shell a failed agent fell back
// to) has not.
bool hasEnded(const store::SessionState& session);

// The processes of the recorded launch: every process of this user whose
// environment carries the launch's mark (the recorded shell, the agent, a
// daemon the agent detached and init adopted), with this user's processes
// among their descendants, except what belongs to another launch (a process
// with its mark, and all below it). Never this program, and never another
// user's process, even run as root: the mark can be read and copied by
// anyone.
std::vector<pid_t> launchProcesses(const store::SessionState& session);

// What a stop does on a tmux server that the launch started. tmux hands its
// environment, the launch's mark with it, to every pane: the user's own
// sessions there too. A session that a terminal outside the launch is
// attached to is the user's, and so is one whose pane holds another launch
// (attached or detached): it stays, with its panes and the server. The
// launch's other sessions there are ended. A server with none of the user's
// sessions is not spared: it goes with the launch.
struct TmuxSparing {
  bool spareServer = false;
  std::set<pid_t> sparedPanes;
  std::set<std::string> endedSessions;
};
TmuxSparing tmuxSparing(const TmuxServerView& server, const std::function<bool(pid_t)>& inLaunch,
                        const std::function<bool(pid_t)>& holdsAnother);

// Whether the session of this name on the user's own tmux server is the
// launch's to end with it: one of its panes runs a process of the launch,
// and none holds another launch.
bool launchOwnsTmuxSession(const store::SessionState& session, std::string_view name);

// The line a stop from the console leaves in the agent's terminal.
std::string stoppedLine(std::string_view agent);

// Stops every process of the recorded launch and nothing else: first asks
// with SIGTERM and gives them up to `grace` to end (less when all are gone
// sooner); then freezes what is left (SIGSTOP, looking again until no new
// process of the launch appears) and sends SIGKILL to exactly those that
// are still alive and still the same processes (same start time).
// Failures are ignored. Says how many processes were stopped.
std::size_t stopLaunch(const store::SessionState& session,
                       std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace process
