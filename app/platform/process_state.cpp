#include "platform/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ProcessState {

bool runs(qint64 pid) {
  if (pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  char buffer[512];
  ssize_t size = -1;
  do {
    size = ::read(descriptor, buffer, sizeof(buffer) - 1);
  } while (size < 0 && errno == EINTR);
  ::close(descriptor);
  if (size <= 0) return false;
  const std::string stat(buffer, static_cast<std::size_t>(size));
  // The state follows the command name, which stands in parentheses and may
  // hold anything, parentheses too.
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos || name + 2 >= stat.size()) return false;
  switch (stat[name + 2]) {
    case 'T':  // stopped
    case 't':  // stopped by a tracer
    case 'Z':  // ended, not yet reaped
    case 'X':  // ending
      return false;
    default:
      return true;
  }
}

}  // namespace ProcessState
