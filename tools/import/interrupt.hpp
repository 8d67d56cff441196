// Interrupts while import changes a folder (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break, a
// closed console window) are held as a flag that the run looks at between its steps, so
// that it puts everything back before it ends.
#pragma once

namespace tessaline::tools {

class InterruptGuard {
 public:
  InterruptGuard();
  // Lets a waiting console-close handler go: the folders are in order by then.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Interrupted();
};

}  // namespace tessaline::tools
