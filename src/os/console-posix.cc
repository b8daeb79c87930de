#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/mutex.h"
#include "os/console.h"

namespace platform {

namespace {
work::Mutex output_lock;  // one line whole at a time
}

// A closed output shows as EPIPE from write(), which Print acts on; the
// signal would kill the run mid-file instead. Sockets are covered as well.
void ConsoleInit() { ::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void Print(std::string_view text) {
  const work::MutexLock hold(&output_lock);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    // Nobody reads any more: end as a closed console would end the run.
    // Saved files are complete, each written aside and then renamed.
    if (n < 0 && errno == EPIPE) std::_Exit(0);
    if (n <= 0) return;  // nowhere to write to: the run goes on silently
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

bool ReadLine(std::string* line) {
  line->clear();
  // Unbuffered reads, one byte at a time: standard input is only ever a
  // typed line, and nothing past it may be swallowed before the closing prompt.
  bool any = false;
  char c;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (c == '\n') break;
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void WaitForKey() {
  char c;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
}

}  // namespace platform
