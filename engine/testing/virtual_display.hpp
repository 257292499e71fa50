#pragma once
// A virtual X display for tests and benchmarks: starts Xvfb on a free display number (Xvfb picks
// it and reports it) and stops it when it goes. Programs started meanwhile use it through DISPLAY.
//
// Xvfb starts in a tenth of a second on an idle machine, but its start (Mesa for GLX, the keymap
// compiler) can take many seconds on a busy one: it is given up to kStartPatience to report.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace engine::testing {

class VirtualDisplay {
 public:
  // `screen` is Xvfb's screen: width x height x depth. A window larger than the screen opens
  // fitted to it.
  explicit VirtualDisplay(const std::string& screen = "1280x720x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  static constexpr std::chrono::seconds kStartPatience{90};
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return name_.has_value(); }
  const std::string& name() const { return *name_; }

  // Points this process at the display, with Mesa's software GL, no audio device and no session
  // bus (see kNoSessionBus).
  void use_here() const {
    setenv("DISPLAY", name_->c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
  }

  // A session bus address that fails at once. Without one, SDL's start asks D-Bus to launch a bus
  // for the display, which forks the (multi-threaded, sanitized) program and at times hangs there.
  static constexpr const char* kNoSessionBus = "unix:path=/nonexistent/tovrin-test-bus";

 private:
  pid_t pid_ = -1;
  std::optional<std::string> name_;
};

// One display for the whole program, started on the first call and pointed at (use_here): the
// window system stays connected to the first display it used. False when Xvfb did not start.
inline bool use_shared_display(const std::string& screen = "1280x720x24") {
  static std::unique_ptr<VirtualDisplay> display;
  if (!display) {
    display = std::make_unique<VirtualDisplay>(screen);
    if (display->ok()) display->use_here();
  }
  return display->ok();
}

}  // namespace engine::testing
