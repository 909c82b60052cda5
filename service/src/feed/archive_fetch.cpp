/*
 * Fetches one archive file with libcurl in two steps. TransferFile sets up the client's reused
 * handle and makes the GET conditional on the stored ETag and, over a copy already in place, on
 * that copy's time. OnHeader, OnBody and OnProgress share one Transfer record: OnHeader keeps the
 * last reply's ETag, OnBody streams a 200's body into a NewFile under the temporary name within
 * the size caps, and OnProgress aborts once stopping is set. A finished transfer hands a
 * FetchedCopy to PlaceCopy, which reads it back, checks its kind and final line break, and renames
 * it over the target.
 */
#include "feed/archive_fetch.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "feed/curl_path.h"
#include "readings/csv_lines.h"
#include "readings/file_bounds.h"
#include "readings/readings_file.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

// Together with kTemporarySuffix this forms the temporary name, so data/a.csv is fetched as
// data/.feed-a.csv.part, and IsTemporaryName matches it by both ends.
constexpr std::string_view kTemporaryPrefix = ".feed-";
constexpr std::string_view kTemporarySuffix = ".part";
// Passed to CURLOPT_MAXREDIRS; a longer chain ends the transfer with a curl error.
constexpr long kMostRedirects = 5;
// An error page is read only to keep the connection in step, never kept: a short one will do.
constexpr std::uint64_t kMostErrorPageBytes = std::uint64_t{1} << 20;
// Bytes taken from the connection and written at a time: a daily file in a few dozen writes
// rather than a few hundred.
constexpr long kBufferBytes = 256 << 10;

struct CurlDelete {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks see of the transfer.
struct Transfer {
  CURL* handle = nullptr;
  const FetchTarget* target = nullptr;
  std::uint64_t maxBytes = 0;
  const std::atomic<bool>* stopping = nullptr;
  std::unique_ptr<NewFile> file;  // opened at the first byte of a 200's body
  // Counts the bytes of 200 bodies only, after gzip decoding, and is compared with maxBytes at
  // each chunk.
  std::uint64_t bytes = 0;
  // Counts the body bytes of every non-200 reply in the chain, redirects included.
  std::uint64_t errorPageBytes = 0;
  bool tooLarge = false;
  std::string writeError;
  std::string etag;
  // Tracks whether the last byte of the last non-empty chunk, and so of the whole body, was a line
  // feed.
  bool endsWithLineBreak = false;
};

// A header's value loses the space after its colon and its CR LF ending.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsWithName(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Only the line is lowered, and only ASCII letters, so `name` must be given in lowercase:
    // "ETag:" matches "etag:".
    const char c = line[i] >= 'A' && line[i] <= 'Z' ? static_cast<char>(line[i] + 32) : line[i];
    if (c != name[i]) return false;
  }
  return true;
}

// Each reply of a redirect chain starts with its status line: only the last one's ETag counts.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) transfer.etag.clear();
  if (StartsWithName(line, "etag:")) transfer.etag = Trimmed(line.substr(5));
  return size * count;
}

// Only a 200's body is kept; the decoded bytes are counted against the cap.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  long status = 0;
  // The status is asked for on each chunk because redirect and error replies also pass their
  // bodies through here.
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    transfer.errorPageBytes += bytes;
    return transfer.errorPageBytes > kMostErrorPageBytes ? CURL_WRITEFUNC_ERROR : bytes;
  }
  transfer.bytes += bytes;
  // The cap is checked against decoded bytes, since a gzip reply can grow past its announced size;
  // tooLarge tells this abort apart from the other write errors.
  if (transfer.bytes > transfer.maxBytes) {
    transfer.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    // The temporary file is made only at the first body byte, so a reply with no 200 body never
    // creates a NewFile.
    if (!transfer.file)
      transfer.file = std::make_unique<NewFile>(TemporaryNameOf(transfer.target->file));
    transfer.file->Write(std::string_view(data, bytes));
    if (bytes > 0) transfer.endsWithLineBreak = data[bytes - 1] == '\n';
  } catch (const std::system_error& error) {
    transfer.writeError = error.what();
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// This is called repeatedly because CURLOPT_NOPROGRESS is 0; a nonzero return ends the transfer
// with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->stopping->load() ? 1 : 0;
}

std::optional<std::chrono::sys_seconds> ModifiedTimeOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  // The time is floored to whole seconds and moved to system_clock, since the time condition takes
  // seconds since the epoch.
  return std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(time));
}

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Cities:
      return "a daily city file";
    case FileKind::Stations:
      return "a daily station file";
    case FileKind::StationList:
      return "a station list";
  }
  return "";
}

// What went wrong by curl's code, which reads the same whatever its TLS library, then the
// details as that library gives them.
std::string CurlError(CURLcode code, const char* details) {
  std::string error = curl_easy_strerror(code);
  // The error buffer starts zeroed, so details are empty when curl wrote none; they are also left
  // out when they repeat curl_easy_strerror's text.
  if (details[0] != '\0' && error != details) error += std::string(": ") + details;
  return error;
}

Transferred Failed(FetchResult result, std::string error, const Transfer& transfer) {
  // The outcome has no copy and no ETag; bytes still tells how much of a 200 arrived before the
  // failure.
  return {{result, std::move(error), transfer.bytes, {}}, std::nullopt};
}

}  // namespace

ArchiveClient::ArchiveClient() : handle_(curl_easy_init()) {
  if (handle_ == nullptr) throw std::runtime_error("cannot start libcurl");
}

ArchiveClient::~ArchiveClient() { curl_easy_cleanup(handle_); }

std::filesystem::path TemporaryNameOf(const std::filesystem::path& file) {
  return file.parent_path() / PathOfUtf8(std::string(kTemporaryPrefix) + Utf8Of(file.filename()) +
                                         std::string(kTemporarySuffix));
}

bool IsTemporaryName(const std::string& name) {
  return name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

bool IsCopyInPlace(const std::filesystem::path& file) {
  // Opening a FIFO would wait for a writer, and with it the feed and the service's stop.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The buffer is long enough for the marker after an optional byte-order mark; gcount shrinks it
  // for a shorter or unreadable file.
  std::string start(kByteOrderMark.size() + kSampleMarker.size(), '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return !CsvLines(start).SampleMarked();
}

// The handle is reset for each fetch; what it keeps are its connections and TLS sessions.
Transferred TransferFile(const ArchiveClient& client, const FeedSettings& settings,
                         const std::string& userAgent, const FetchTarget& target,
                         const std::atomic<bool>& stopping) {
  CURL* curl = client.Handle();
  curl_easy_reset(curl);
  Transfer transfer{curl, &target, settings.maxBytes, &stopping, nullptr, 0, 0, false, {}, {}};
  char message[CURL_ERROR_SIZE] = {};

  // The list stays owned until return, so it outlives curl_easy_perform, which reads it.
  std::unique_ptr<curl_slist, CurlDelete> headers;
  if (!target.etag.empty()) {
    headers.reset(curl_slist_append(nullptr, ("If-None-Match: " + target.etag).c_str()));
  }
  // A sample-marked, missing or non-regular file, or one whose time cannot be read, gets no time
  // condition, so only an ETag can make the request conditional.
  const auto inPlace = IsCopyInPlace(target.file) ? ModifiedTimeOf(target.file) : std::nullopt;
  curl_easy_setopt(curl, CURLOPT_URL, target.address.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferBytes);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMostRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  // Because gzip is accepted, OnBody receives decoded bytes, and those are what maxBytes caps.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (inPlace) {
    curl_easy_setopt(curl, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
    curl_easy_setopt(curl, CURLOPT_TIMEVALUE_LARGE,
                     static_cast<curl_off_t>(inPlace->time_since_epoch().count()));
  }
  curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
  // This lets libcurl refuse a reply whose announced size is over the cap; OnBody's own count
  // covers replies that announce no size or grow when decoded.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBytes));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(settings.connectTimeout.count()));
  // A transfer slower than stallBytesPerSecond for stallTime is aborted, apart from the overall
  // transferTimeout.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.stallBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallTime.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(settings.transferTimeout.count()));
  if (settings.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, CurlPathOf(*settings.caFile).c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  // The callbacks' own flags are checked before curl's code, because an abort by OnBody shows up
  // in that code only as a generic write error.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return Failed(FetchResult::Refused,
                  "refused: larger than " + std::to_string(settings.maxBytes >> 20) + " MiB",
                  transfer);
  }
  if (transfer.errorPageBytes > kMostErrorPageBytes) {
    return Failed(FetchResult::Error, "an error reply longer than 1 MiB", transfer);
  }
  if (!transfer.writeError.empty())
    return Failed(FetchResult::Error, transfer.writeError, transfer);
  if (code == CURLE_ABORTED_BY_CALLBACK) return Failed(FetchResult::Error, "stopped", transfer);
  if (code != CURLE_OK) return Failed(FetchResult::Error, CurlError(code, message), transfer);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  long unmet = 0;
  curl_easy_getinfo(curl, CURLINFO_CONDITION_UNMET, &unmet);
  // This is either a 304 to If-None-Match or libcurl's report that the If-Modified-Since condition
  // was not met; the old ETag is kept and no bytes are counted.
  if (status == 304 || unmet != 0) {
    return {{FetchResult::NotModified, "", 0, target.etag}, std::nullopt};
  }
  if (status == 404 || status == 410) {
    return Failed(FetchResult::Missing, "HTTP " + std::to_string(status), transfer);
  }
  if (status != 200) return Failed(FetchResult::Error, "HTTP " + std::to_string(status), transfer);
  curl_off_t filetime = -1;
  curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &filetime);
  std::optional<std::chrono::sys_seconds> modified;
  if (filetime >= 0) modified = std::chrono::sys_seconds{std::chrono::seconds{filetime}};
  try {
    // An empty 200 body never opened the file in OnBody, so it is made here and every copy has a
    // file for PlaceCopy.
    if (!transfer.file) transfer.file = std::make_unique<NewFile>(TemporaryNameOf(target.file));
  } catch (const std::system_error& error) {
    return Failed(FetchResult::Error, error.what(), transfer);
  }
  return {{},
          FetchedCopy{std::move(transfer.file), target, modified, transfer.bytes,
                      std::move(transfer.etag), transfer.endsWithLineBreak}};
}

FetchOutcome PlaceCopy(FetchedCopy& copy) {
  const auto failed = [&](FetchResult result, std::string error) {
    copy.file.reset();
    return FetchOutcome{result, std::move(error), copy.bytes, {}};
  };
  // The disk writes the copy while the reader checks it.
  copy.file->StartFlush();
  ReadFailure failure;
  std::optional<FileKind> refusedKind;
  const auto read =
      ReadReadingsFile(copy.file->Path(), LatestAcceptedHour(std::chrono::system_clock::now()),
                       failure, refusedKind);
  if (!read) return failed(FetchResult::Refused, "refused: " + failure.error);
  // A readable file of the wrong kind is refused too, for example a station list fetched for a
  // daily city file.
  if (read->kind != copy.target.kind) {
    return failed(FetchResult::Refused, "refused: not " + std::string(KindName(copy.target.kind)));
  }
  // The reader leaves a cut last row out, but the copy would still replace a whole one; and a
  // row cut inside its last cell reads as a smaller value.
  if (!copy.endsWithLineBreak) {
    return failed(FetchResult::Refused, "refused: its last line has no line break (cut short?)");
  }
  try {
    // Finish gets the archive's Last-Modified, if there is one, before the rename puts the copy
    // under the target's name.
    copy.file->Finish(copy.modified);
    copy.file->Replace(copy.target.file);
  } catch (const std::system_error& error) {
    return failed(FetchResult::Error, error.what());
  }
  return {FetchResult::Updated, "", copy.bytes, copy.etag};
}

}  // namespace hazeboard::service
