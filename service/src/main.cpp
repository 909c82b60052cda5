// hazeboard-service: the local air-quality service, publisher's pages and address lookup.
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "default_data.h"
#include "feed/feed.h"
#include "feed/installed_feed.h"
#include "http/http_service.h"
#include "options.h"
#include "process/process_setup.h"
#include "process/program_args.h"
#include "readings/data_source.h"
#include "readings/parallel_tasks.h"
#include "start_line.h"
#include "text/utf8_path.h"
#include "text/utf8_text.h"

namespace {

using namespace hazeboard::service;

std::string HostForUrl(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// The one line the service writes: where it listens and what data it holds.
std::string StartLine(const ServiceOptions& options, int port, const DataSource& data) {
  return "hazeboard-service: serving http://" + HostForUrl(options.host) + ":" +
         std::to_string(port) + "/ (" + std::string(StandardName(options.standard)) + "); " +
         StartLineData(options.dataPath, *data.Current(), data.LastError());
}

// Exit codes, also the service-specific codes the Service Control Manager shows.
constexpr int kCannotServe = 1;
constexpr int kBadOptions = 2;

// Serves until the stop handed to `stopWith` is called; `listening` once the port is open.
int Serve(const ServiceOptions& options, const std::function<void()>& listening,
          const StopWith& stopWith) {
  RaiseDescriptorLimit();
  IgnoreFileSizeSignal();
  if (options.feed) {
    if (const std::string error = Feed::WritableError(PathOfUtf8(options.dataPath));
        !error.empty()) {
      std::cerr << "hazeboard-service: --feed needs a data directory the service may write; "
                << ValidUtf8(options.dataPath) << ": " << error << "\n";
      return kBadOptions;
    }
  }
  DataSource data(PathOfUtf8(options.dataPath), options.standard, std::chrono::seconds{1},
                  options.keepDays);
  // Its first round starts now, beside the files already loaded.
  std::optional<Feed> feed;
  if (options.feed) feed.emplace(PathOfUtf8(options.dataPath), *options.feed);
  HttpService service(
      data,
      {options.standard, options.latestVersion, options.trustedProxy, options.staleAfter,
       options.threads > 0 ? options.threads : static_cast<unsigned>(UsableCores())},
      feed ? &*feed : nullptr);
  const auto port = service.Bind(options.host, options.port);
  if (!port) {
    std::cerr << "hazeboard-service: cannot listen on " << HostForUrl(options.host) << ":"
              << options.port << " (is the port taken?)\n";
    return kCannotServe;
  }
  stopWith([&service] { service.Stop(); });
  // Written once every thread serves, so a line is never followed by a silent exit.
  const bool served = service.Run([&] {
    std::cerr << StartLine(options, *port, data) << std::endl;
    if (feed) {
      std::cerr << "hazeboard-service: feeding " << ValidUtf8(options.dataPath) << " from "
                << options.feed->archive << " every " << options.feed->every.count() << " min"
                << std::endl;
    }
    listening();
  });
  stopWith(nullptr);
  if (!served) {
    std::cerr << "hazeboard-service: cannot start the HTTP threads (too few file descriptors?)\n";
  }
  return served ? 0 : kCannotServe;
}

int ServeFromConsole(const ServiceOptions& options) {
  StopRequests stops;  // before the data source's thread starts
  return Serve(
      options, [] {}, [&stops](std::function<void()> stop) { stops.Listen(std::move(stop)); });
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> given = ProgramArgs(argc, argv);
  std::vector<std::string_view> args(given.begin(), given.end());
  const std::string defaultData = DefaultDataPath();
  const auto asService = RunAsSystemService(args, [&](const ServiceHooks& hooks) {
    // The installer's feed, unless the registration's command line names one.
    std::vector<std::string> installed;
    std::vector<std::string_view> serviceArgs = args;
    const bool named = std::any_of(args.begin(), args.end(), [](std::string_view arg) {
      return arg == "--feed" || arg.starts_with("--feed=");
    });
    if (!named) installed = InstalledFeedFlags();
    serviceArgs.insert(serviceArgs.end(), installed.begin(), installed.end());
    const OptionsParse parse = ParseOptions(serviceArgs, defaultData);
    if (parse.action != OptionsParse::Action::Run) return kBadOptions;
    return Serve(parse.options, hooks.listening, hooks.stopWith);
  });
  if (asService) return *asService;

  const OptionsParse parse = ParseOptions(args, defaultData);
  switch (parse.action) {
    case OptionsParse::Action::Help:
      std::cout << UsageText(defaultData);
      return 0;
    case OptionsParse::Action::Fail:
      std::cerr << "hazeboard-service: " << ValidUtf8(parse.error) << "\n";
      return kBadOptions;
    case OptionsParse::Action::Run:
      break;
  }
  return ServeFromConsole(parse.options);
}
