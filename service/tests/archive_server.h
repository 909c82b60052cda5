#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "child_process.h"

namespace hazeboard::service::test {

// Debian's nginx (nginx-light) on free loopback ports, serving the directories under `www` as
// archives of daily files, each under its own path, and these made to fail:
//   /slow/NAME   the file /ok/NAME at 500 bytes a second    /stall/NAME  at 5 bytes a second
//   /gzip/NAME   the file /big/NAME, compressed on the fly (chunked, no Content-Length)
//   /html/NAME   an HTML error page with status 200       /redirect/NAME  a redirect to file://
// With `tls`, the same on a second port over HTTPS with that certificate and key.
class ArchiveServer {
 public:
  struct Tls {
    std::filesystem::path certificate;
    std::filesystem::path key;
  };
  ArchiveServer(const std::filesystem::path& work, const std::optional<Tls>& tls = std::nullopt);

  static bool Installed();
  std::string Address(std::string_view archive) const;     // http://127.0.0.1:PORT/archive
  std::string TlsAddress(std::string_view archive) const;  // https://127.0.0.1:PORT/archive
  std::filesystem::path Archive(std::string_view archive) const { return www_ / archive; }
  // Ends nginx at once, cutting every transfer in flight.
  void Kill() { nginx_.reset(); }

 private:
  std::filesystem::path www_;
  int port_ = 0;
  int tlsPort_ = 0;
  std::unique_ptr<ChildProcess> nginx_;
};

}  // namespace hazeboard::service::test
