#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <utility>

#include "process/process_setup.h"

namespace hazeboard::service {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

StopRequests::StopRequests() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopRequests::~StopRequests() { Listen(nullptr); }

void StopRequests::Listen(std::function<void()> stop) {
  if (waiter_.joinable()) {
    pthread_kill(waiter_.native_handle(), SIGTERM);  // frees the waiting thread if Run ended alone
    waiter_.join();
  }
  if (!stop) return;
  waiter_ = std::thread([stop = std::move(stop)] {
    const sigset_t signals = StopSignals();
    int received = 0;
    sigwait(&signals, &received);
    stop();
  });
}

std::optional<int> RunAsSystemService(std::vector<std::string_view>&, const ServeAsService&) {
  return std::nullopt;
}

}  // namespace hazeboard::service
