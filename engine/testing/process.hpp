#pragma once
// Runs a program of ours (the server, the game) as a child process in a folder, with its environment changed, its
// standard output and error gathered into one text; it can be signalled and waited for.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::testing {

// A UDP port on 127.0.0.1 that was free a moment ago.
inline uint16_t free_udp_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

class Process {
 public:
  // `env`: a value sets the variable, nullopt removes it. The output is standard output and error
  // together, or standard output alone (`with_errors` false; the log goes to standard error).
  Process(const std::filesystem::path& program, const std::vector<std::string>& args,
          const std::filesystem::path& folder, const std::map<std::string, std::optional<std::string>>& env,
          bool with_errors = true) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      if (with_errors) {
        dup2(fds[1], STDERR_FILENO);
      } else {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
      }
      close(fds[0]);
      close(fds[1]);
      if (chdir(folder.c_str()) != 0) _exit(126);
      for (const auto& [k, v] : env) {
        if (v) {
          setenv(k.c_str(), v->c_str(), 1);
        } else {
          unsetenv(k.c_str());
        }
      }
      std::vector<char*> argv;
      std::string path = program.string();
      argv.push_back(path.data());
      std::vector<std::string> copies = args;
      for (auto& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_fd_ = fds[0];
    started_ = std::chrono::steady_clock::now();
  }
  ~Process() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      wait_for_exit(std::chrono::seconds(10));
    }
    if (out_fd_ >= 0) close(out_fd_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads output until `done` holds for it or the time is up; true when it held.
  bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done(output_)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return done(output_);
    }
    return true;
  }
  bool read_until_contains(const std::string& text, std::chrono::milliseconds limit) {
    return read_until([&](const std::string& out) { return out.find(text) != std::string::npos; }, limit);
  }
  // Reads whatever output is there now.
  void drain() {
    while (read_some(0)) {
    }
  }

  void signal(int number) {
    if (pid_ > 0 && !ended_) kill(pid_, number);
  }

  // Waits for the end: the exit status, or 128 + the signal that ended it; nullopt if still running.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (bool first = true; !ended_ && (first || std::chrono::steady_clock::now() < end); first = false) {
      if (!first) read_some(10);
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    if (ended_) read_until([](const std::string&) { return false; }, std::chrono::milliseconds(200));
    return ended_ ? std::optional<int>(status_) : std::nullopt;
  }

  const std::string& output() const { return output_; }
  std::chrono::steady_clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }

 private:
  bool read_some(int timeout_ms) {
    if (out_fd_ < 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[8192];
    ssize_t n = read(out_fd_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string output_;
  bool ended_ = false;
  int status_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace engine::testing
