#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "feed/feed_settings.h"
#include "readings/stored_file.h"

namespace hazeboard::service {

// How one fetch went, as the metrics count it.
enum class FetchResult { Updated, NotModified, Missing, Refused, Error };

struct FetchOutcome {
  FetchResult result = FetchResult::Error;
  std::string error;  // for Missing, Refused and Error: the status, curl's or the reader's word
  std::uint64_t bytes = 0;  // decoded bytes received
  std::string etag;         // the archive's, of the copy now in place; "" when it gave none
};

struct FetchTarget {
  std::string address;
  std::filesystem::path file;  // in the data directory
  FileKind kind;               // what the file must hold to be put in place
  std::string etag;            // of the copy in place, from an earlier fetch
};

// The temporary name of `file` while it is fetched: hidden, and not *.csv, so the data
// directory's reader passes it over.
std::filesystem::path TemporaryNameOf(const std::filesystem::path& file);
bool IsTemporaryName(const std::string& name);

// A libcurl handle kept for a round's fetches, so that they share the connection (and a TLS
// session) to the archive. curl_global_init must have been called.
class ArchiveClient {
 public:
  ArchiveClient();
  ArchiveClient(const ArchiveClient&) = delete;
  ArchiveClient& operator=(const ArchiveClient&) = delete;
  ~ArchiveClient();

  void* Handle() const { return handle_; }  // a CURL*

 private:
  void* handle_;
};

// One conditional GET of the target: a new copy is streamed to its temporary name, read by the
// service's own reader, flushed and renamed over the file. Anything else leaves the file as
// it was and no temporary file behind. Gives up soon after `stopping` turns true.
FetchOutcome FetchFile(const ArchiveClient& client, const FeedSettings& settings,
                       const std::string& userAgent, const FetchTarget& target,
                       const std::atomic<bool>& stopping);

}  // namespace hazeboard::service
