#pragma once
// The terminal size of the launcher's standard output, and the control of the terminfo refresh.

#include <optional>

namespace zarn::launcher {

struct NativeTerminal {
  struct Size {
    int width;
    int height;
  };
  // The window size of the terminal on standard output, or none when it cannot be asked.
  static std::optional<Size> getSize();
};

struct TerminalSize {
  // Stops every later terminfo write of this process; called before a run folder is deleted, so that the
  // refresh thread cannot put a file back into a folder being removed.
  static void stopWriting();
};

}  // namespace zarn::launcher
