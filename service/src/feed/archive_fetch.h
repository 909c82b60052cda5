#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "feed/feed_settings.h"
#include "feed/new_file.h"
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

// A 200's body, whole under its temporary name, still to be checked and put in place.
struct FetchedCopy {
  std::unique_ptr<NewFile> file;
  FetchTarget target;
  std::optional<std::chrono::sys_seconds> modified;  // the archive's Last-Modified
  std::uint64_t bytes = 0;
  std::string etag;
  bool endsWithLineBreak = false;  // a copy whose last line lacks one was cut short
};

// How a transfer ended: with a copy to put in place, or with the fetch's outcome.
struct Transferred {
  FetchOutcome outcome;
  std::optional<FetchedCopy> copy;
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

// Whether `file` is a copy the archive need not send again: a regular file whose first line
// does not carry the sample marker (a shipped sample's time says nothing of the archive's copy).
bool IsCopyInPlace(const std::filesystem::path& file);

// One conditional GET of the target (unconditional over the shipped sample): a new copy is
// streamed to its temporary name. Anything but a whole 200 leaves the file as it was and no
// temporary file behind. Gives up soon after `stopping` turns true.
Transferred TransferFile(const ArchiveClient& client, const FeedSettings& settings,
                         const std::string& userAgent, const FetchTarget& target,
                         const std::atomic<bool>& stopping);

// Reads the copy with the service's own reader while the disk starts writing it, then
// flushes it and renames it over its target; the directory's flush is the caller's
// (SyncDirectory), once for many. A copy the reader refuses, or a failure, leaves the target
// as it was and removes the copy (a refused one unflushed). Thread-safe for copies of
// different targets, so that the next transfer need not wait.
FetchOutcome PlaceCopy(FetchedCopy& copy);

}  // namespace hazeboard::service
