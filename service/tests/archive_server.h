#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hazeboard::service::test {

// An archive for the feed's tests, served by the nginx of service/tests/archive-server (see
// there for the paths that fail on purpose), over HTTP and HTTPS. On Linux each one starts an
// nginx of its own and stops it when destroyed; a Windows test under Wine uses the one that
// the test run started on the Linux side (HAZEBOARD_TEST_ARCHIVE names its directory). Each
// has a folder of its own under the server's root, so tests side by side never share a file.
// In archive_server_<system>.cpp.
class ArchiveServer {
 public:
  ArchiveServer();
  ArchiveServer(const ArchiveServer&) = delete;
  ArchiveServer& operator=(const ArchiveServer&) = delete;
  ~ArchiveServer();

  // Why there is no archive server to be had, for a skip; nullopt when there is.
  static std::optional<std::string> Missing();

  // The folder served at Address(name): `ok`, `missing` and `big` are this test's to fill.
  std::filesystem::path Archive(std::string_view name) const { return root_ / name; }
  std::string Address(std::string_view path) const;     // http://127.0.0.1:PORT/OWN/path
  std::string TlsAddress(std::string_view path) const;  // https://127.0.0.1:PORT/OWN/path
  std::filesystem::path CaFile() const { return work_ / "ca.pem"; }  // signs the server's
  std::filesystem::path OtherCaFile() const { return work_ / "other-ca.pem"; }
  // One line a request: the target, status, If-Modified-Since, If-None-Match, Accept-Encoding
  // and User-Agent.
  std::filesystem::path AccessLog() const { return work_ / "access.log"; }
  // Ends nginx at once, cutting every transfer in flight. Linux only: under Wine the server is
  // the whole run's.
  void Kill();

 private:
  void Open();

  std::filesystem::path work_;
  std::string own_;  // this one's folder under the server's root
  std::filesystem::path root_;
  int port_ = 0;
  int tlsPort_ = 0;
};

}  // namespace hazeboard::service::test
