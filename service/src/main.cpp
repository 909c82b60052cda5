// hazeboard-service: the local air-quality service, publisher's pages and address lookup.
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "default_data.h"
#include "http/http_service.h"
#include "options.h"
#include "readings/data_source.h"

namespace {

using namespace hazeboard::service;

std::string HostForUrl(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// The one line the service writes: where it listens and what data it holds.
std::string StartLine(const ServiceOptions& options, int port, const DataSource& data) {
  std::string line = "hazeboard-service: serving http://" + HostForUrl(options.host) + ":" +
                     std::to_string(port) + "/ (" + std::string(StandardName(options.standard)) +
                     "); " + options.dataPath + ": ";
  const auto current = data.Current();
  const std::string error = data.LastError();
  if (current->Files() == 0) {
    line += error + ", watching for a usable file";
  } else {
    if (!error.empty()) line += "skipped " + error + "; ";
    line += std::to_string(current->Files()) + " files, " +
            std::to_string(current->Cities().size()) + " cities, " +
            std::to_string(current->Rows()) + " rows, " + std::to_string(current->SkippedRows()) +
            " skipped rows, " + std::to_string(current->SkippedCells()) + " skipped cells, " +
            std::to_string(current->AqiDisagreements()) + " AQI disagreements, " +
            std::to_string(current->HoursHeld()) + " city-hours from " + current->OldestTime() +
            ", data time " + current->DataTime();
    if (current->Sample()) line += " (sample data)";
  }
  return line;
}

// Every connection is a file descriptor; the usual soft limit of 1024 would refuse them long
// before the server's own limits do.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int Serve(const ServiceOptions& options) {
  RaiseFileLimit();
  // Blocked before any thread starts, so only the waiting thread below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  DataSource data(options.dataPath, options.standard, std::chrono::seconds{1}, options.keepDays);
  HttpService service(
      data, {options.standard, options.latestVersion, options.trustedProxy, options.staleAfter});
  const auto port = service.Bind(options.host, options.port);
  if (!port) {
    std::cerr << "hazeboard-service: cannot listen on " << HostForUrl(options.host) << ":"
              << options.port << " (is the port taken?)\n";
    return 1;
  }
  std::cerr << StartLine(options, *port, data) << std::endl;

  std::thread stopper([&service, &stopSignals] {
    int received = 0;
    sigwait(&stopSignals, &received);
    service.Stop();
  });
  const bool served = service.Run();
  pthread_kill(stopper.native_handle(), SIGTERM);  // frees the waiting thread if Run ended alone
  stopper.join();
  return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::string defaultData = DefaultDataPath();
  const OptionsParse parse = ParseOptions(args, defaultData);
  switch (parse.action) {
    case OptionsParse::Action::Help:
      std::cout << UsageText(defaultData);
      return 0;
    case OptionsParse::Action::Fail:
      std::cerr << "hazeboard-service: " << parse.error << "\n";
      return 2;
    case OptionsParse::Action::Run:
      break;
  }
  return Serve(parse.options);
}
