#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>

#include "os/launch.h"

extern char** environ;

namespace platform {

void OpenAddress(const std::string& address) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  // The opener's chatter is not ours to show.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  // argv needs writable strings, hence the copy. No shell is involved, so characters such as "&"
  // reach the opener unchanged.
  std::string argument = address;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid;
  posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
}

Shell StartingShell() { return Shell::kPosix; }

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(path)) return "Tolvane";
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace platform
