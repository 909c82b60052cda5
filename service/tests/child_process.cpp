/*
 * Runs a helper program with its stderr on a pipe. The constructor spawns it, ErrorLine hands out
 * stderr one line at a time within a deadline, and Wait reaps it. The destructor kills and reaps a
 * child Wait has not reaped. pending_ carries bytes read past the last line break from one
 * ErrorLine call to the next. ServicePort scans those lines for the start line, and
 * FreeLoopbackPort asks the kernel for an unused port.
 */
#include "child_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace hazeboard::service::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  std::array<int, 2> pipe{};
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 below gives it a copy of the write
  // end as stderr, and that copy does not carry close-on-exec.
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  errorPipe_ = pipe[0];
  if (failed != 0) {
    ::close(errorPipe_);
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(errorPipe_);
}

std::optional<std::string> ChildProcess::ErrorLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Lines already buffered come out first without touching the pipe, since one read can bring
    // several lines or part of one.
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wanted{errorPipe_, POLLIN, 0};
    // The time left is recomputed on each pass, so several partial reads still end at one
    // deadline. On timeout the partial line stays in pending_ for the next call.
    if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(errorPipe_, buffer.data(), buffer.size());
    // End of file or a read error; an unfinished last line stays in pending_ and is not returned.
    if (got <= 0) return std::nullopt;
    pending_.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

void ChildProcess::Signal(int signal) const { ::kill(pid_, signal); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    // Polled with WNOHANG every 10 ms so the deadline holds. Setting pid_ to -1 marks the child
    // reaped, so the destructor sends no kill.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A signalled child reports 128 plus the signal, as a shell does: SIGKILL gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
  return std::nullopt;
}

std::optional<int> ServicePort(ChildProcess& service) {
  constexpr std::string_view kServing = "serving http://127.0.0.1:";
  // A feed's first lines may come before it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
  // Each call gets what remains of the 10 seconds. Other lines are skipped, and std::stoi reads
  // the digits after the prefix, stopping at the first non-digit.
  while (const auto line = service.ErrorLine(std::chrono::duration_cast<std::chrono::milliseconds>(
             deadline - std::chrono::steady_clock::now()))) {
    const std::size_t at = line->find(kServing);
    if (at != std::string::npos) return std::stoi(line->substr(at + kServing.size()));
  }
  return std::nullopt;
}

int FreeLoopbackPort() {
  // Binding to port 0 lets the kernel choose; getsockname reads back its choice. The socket is
  // closed before returning, releasing the port.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("no free port");
  return ntohs(address.sin_port);
}

}  // namespace hazeboard::service::test
