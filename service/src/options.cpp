#include "options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "feed/curl_path.h"
#include "http/client_address.h"

namespace hazeboard::service {
namespace {

enum class Flag {
  Listen,
  Data,
  Standard,
  LatestVersion,
  TrustedProxy,
  KeepDays,
  StaleAfter,
  Threads,
  Feed,
  FeedStationList,
  FeedEvery,
  FeedDays,
  FeedCaFile
};

struct FlagName {
  std::string_view name;
  Flag flag;
};

constexpr std::array<FlagName, 13> kFlags{{
    {"--listen", Flag::Listen},
    {"--data", Flag::Data},
    {"--standard", Flag::Standard},
    {"--latest-version", Flag::LatestVersion},
    {"--trusted-proxy", Flag::TrustedProxy},
    {"--keep-days", Flag::KeepDays},
    {"--stale-after", Flag::StaleAfter},
    {"--threads", Flag::Threads},
    {"--feed", Flag::Feed},
    {"--feed-station-list", Flag::FeedStationList},
    {"--feed-every", Flag::FeedEvery},
    {"--feed-days", Flag::FeedDays},
    {"--feed-ca-file", Flag::FeedCaFile},
}};

// A hundred years is more than any archive; the bound keeps the hours' arithmetic far from
// overflow.
constexpr int kMostKeepDays = 36'500;
// A year: data older than that is stale by any measure.
constexpr int kMostStaleHours = 8'784;
// Far beyond any machine's cores; each thread costs its stack.
constexpr int kMostThreads = 1'024;
// A day between rounds is the least a feed of daily files can do.
constexpr int kMostFeedMinutes = 1'440;

// The feed's flags fill these; --feed decides whether they are used.
struct FeedFlags {
  std::optional<std::string> archive;
  FeedSettings settings;
};

bool IsHostName(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
  });
}

// Decimal digits only, at most `most`.
std::optional<int> ParseCount(std::string_view text, int most) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  if (count > most) return std::nullopt;
  return count;
}

std::optional<int> ParsePort(std::string_view text) { return ParseCount(text, 65535); }

// "HOST:PORT" or "[IPv6]:PORT"; port 0 takes any free one.
bool ParseListen(std::string_view text, ServiceOptions& options) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  const auto port = ParsePort(text.substr(colon + 1));
  if (!port) return false;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (host.find(':') == std::string_view::npos || !CanonicalAddress(host)) return false;
  } else if (!IsHostName(host)) {
    return false;
  }
  options.host = host;
  options.port = *port;
  return true;
}

// An archive's address, or a station list's; "" when it is fine. The message leaves the value
// out: it may hold a password.
std::string AddressError(std::string_view value, std::string_view name) {
  const std::string error = ArchiveAddressError(std::string(value));
  return error.empty() ? "" : "bad address for " + std::string(name) + " (" + error + ")";
}

// Applies one flag's value; returns the error text, or "" when it is fine.
std::string Apply(Flag flag, std::string_view name, std::string_view value, ServiceOptions& options,
                  FeedFlags& feed) {
  const std::string bad = "bad value '" + std::string(value) + "' for " + std::string(name);
  switch (flag) {
    case Flag::Listen:
      return ParseListen(value, options) ? "" : bad + " (expected HOST:PORT, e.g. 127.0.0.1:8765)";
    case Flag::Data:
      if (value.empty()) return bad + " (expected a file or directory path)";
      options.dataPath = value;
      return "";
    case Flag::Standard:
      if (value == "2012") {
        options.standard = Standard::Hj633_2012;
      } else if (value == "2026") {
        options.standard = Standard::Hj633_2026;
      } else {
        return bad + " (expected 2012 or 2026)";
      }
      return "";
    case Flag::LatestVersion:
      if (value.empty()) return bad + " (expected a version such as 1.0.20150424)";
      options.latestVersion = value;
      return "";
    case Flag::TrustedProxy:
      if (const auto address = CanonicalAddress(value)) {
        options.trustedProxy = *address;
        return "";
      }
      return bad + " (expected an IPv4 or IPv6 address)";
    case Flag::KeepDays:
      if (const auto days = ParseCount(value, kMostKeepDays); days && *days > 0) {
        options.keepDays = std::chrono::days{*days};
        return "";
      }
      return bad + " (expected a number of days from 1 to 36500)";
    case Flag::StaleAfter:
      if (const auto hours = ParseCount(value, kMostStaleHours)) {
        options.staleAfter = std::chrono::hours{*hours};
        return "";
      }
      return bad + " (expected a number of hours from 0 to 8784)";
    case Flag::Threads:
      if (const auto threads = ParseCount(value, kMostThreads); threads && *threads > 0) {
        options.threads = static_cast<unsigned>(*threads);
        return "";
      }
      return bad + " (expected a number of threads from 1 to 1024)";
    case Flag::Feed:
      // Empty: off, so that a unit may pass a setting that is not set.
      if (value.empty()) {
        feed.archive.reset();
        return "";
      }
      if (std::string error = AddressError(value, name); !error.empty()) return error;
      feed.archive = value;
      while (feed.archive->ends_with('/')) feed.archive->pop_back();
      return "";
    case Flag::FeedStationList:
      if (value.empty()) {
        feed.settings.stationList.reset();
        return "";
      }
      if (std::string error = AddressError(value, name); !error.empty()) return error;
      feed.settings.stationList = value;
      return "";
    case Flag::FeedEvery:
      if (const auto minutes = ParseCount(value, kMostFeedMinutes); minutes && *minutes > 0) {
        feed.settings.every = std::chrono::minutes{*minutes};
        return "";
      }
      return bad + " (expected a number of minutes from 1 to 1440)";
    case Flag::FeedDays:
      if (const auto days = ParseCount(value, kMostKeepDays)) {
        feed.settings.backfillDays = *days;
        return "";
      }
      return bad + " (expected a number of days from 0 to 36500)";
    case Flag::FeedCaFile:
      if (value.empty()) return bad + " (expected a file of PEM certificates)";
      try {
        CurlPathOf(std::string(value));
      } catch (const std::runtime_error& error) {
        return bad + " (" + error.what() + ")";
      }
      feed.settings.caFile = value;
      return "";
  }
  return bad;
}

}  // namespace

OptionsParse ParseOptions(std::span<const std::string_view> args,
                          std::string_view defaultDataPath) {
  OptionsParse result;
  result.options.dataPath = defaultDataPath;
  const auto fail = [&result](std::string error) {
    result.action = OptionsParse::Action::Fail;
    result.error = std::move(error);
    return result;
  };
  FeedFlags feed;
  bool feedFlagGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    if (name == "--help" || name == "-h") {
      result.action = OptionsParse::Action::Help;
      return result;
    }
    std::optional<std::string_view> value;
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const auto known = std::find_if(kFlags.begin(), kFlags.end(),
                                    [name](const FlagName& f) { return f.name == name; });
    if (known == kFlags.end()) {
      return fail("unknown option '" + std::string(name) + "' (see --help)");
    }
    if (!value) {
      if (i + 1 == args.size()) return fail("missing value for " + std::string(name));
      value = args[++i];
    }
    if (std::string error = Apply(known->flag, name, *value, result.options, feed);
        !error.empty()) {
      return fail(std::move(error));
    }
    feedFlagGiven = feedFlagGiven ||
                    (known->flag != Flag::Feed && name.starts_with("--feed") && !value->empty());
  }
  if (!feed.archive) {
    if (feedFlagGiven) return fail("the --feed-* options need --feed URL");
    return result;
  }
  feed.settings.archive = *feed.archive;
  // Backfill never fetches what the service would drop at once.
  feed.settings.backfillDays =
      std::min(feed.settings.backfillDays, static_cast<int>(result.options.keepDays.count()));
  result.options.feed = std::move(feed.settings);
  return result;
}

std::string UsageText(std::string_view defaultDataPath) {
  return "Usage: hazeboard-service [options]\n"
         "Serves air-quality replies, the publisher's pages and the address lookup for\n"
         "Hazeboard, from CSV files of hourly readings (its own format or the national\n"
         "network's daily city files).\n"
         "\n"
         "  --listen HOST:PORT       address to listen on (default 127.0.0.1:8765;\n"
         "                           [::1]:PORT for IPv6, port 0 for any free port)\n"
         "  --data FILE|DIR          readings file, or a directory whose *.csv files are\n"
         "                           read and merged (default " +
         std::string(defaultDataPath) +
         ")\n"
         "  --standard 2012|2026     HJ 633 edition for the sub-indices (default 2012);\n"
         "                           2026 is provisional, after the December 2025 draft:\n"
         "                           PM2.5 at IAQI 100 = 60 (the draft's figure), PM10 at\n"
         "                           120 (our assumption until a text is adopted)\n"
         "  --latest-version TEXT    newest program version, shown on the update page\n"
         "                           (default 1.0.20150424)\n"
         "  --trusted-proxy ADDRESS  believe X-Forwarded-For only from this peer address\n"
         "  --keep-days N            hold the hours of the N days before the latest one in\n"
         "                           memory, dropping older ones (default 400; the files\n"
         "                           stay as they are)\n"
         "  --stale-after HOURS      /healthz answers 503 \"stale\" once the newest hour is\n"
         "                           older than this, and a station's hour this old is\n"
         "                           shown as stale (default 3; 0: never)\n"
         "  --threads N              serve on N threads (default: one per core the\n"
         "                           process may run on)\n"
         "  --feed URL               keep --data (a directory the service may write)\n"
         "                           supplied from an archive of the network's daily files,\n"
         "                           URL/china_cities_YYYYMMDD.csv and china_sites_...\n"
         "  --feed-station-list URL  the station list to fetch at start and once a day\n"
         "  --feed-every MINUTES     minutes between the feed's rounds (default 10)\n"
         "  --feed-days N            days before yesterday fetched where no file is there\n"
         "                           yet (default 30, at most --keep-days)\n"
         "  --feed-ca-file FILE      check the archive's certificate against these PEM\n"
         "                           certificates instead of the system's store\n"
         "  --help                   show this text\n";
}

}  // namespace hazeboard::service
