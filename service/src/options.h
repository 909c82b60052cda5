#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "feed/feed_settings.h"
#include "http/routes.h"
#include "index/breakpoints.h"
#include "readings/data_source.h"

namespace hazeboard::service {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8765;
  std::string dataPath;
  Standard standard = Standard::Hj633_2012;
  std::string latestVersion = "1.0.20150424";
  std::optional<std::string> trustedProxy;  // canonical address text
  std::chrono::days keepDays = kDefaultKeep;
  std::chrono::hours staleAfter = kDefaultStaleAfter;  // zero: never stale
  unsigned threads = 0;  // serving requests; zero: one per core the process may run on
  std::optional<FeedSettings> feed;                    // with --feed only
};

struct OptionsParse {
  enum class Action { Run, Help, Fail };
  Action action = Action::Run;
  ServiceOptions options;
  std::string error;  // one line, for Fail
};

// Reads the command line after the program name: "--flag value" or "--flag=value".
OptionsParse ParseOptions(std::span<const std::string_view> args, std::string_view defaultDataPath);

// The --help text.
std::string UsageText(std::string_view defaultDataPath);

}  // namespace hazeboard::service
