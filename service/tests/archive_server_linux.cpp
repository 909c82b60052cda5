/*
 * Each instance makes a fresh directory under the temporary folder, runs the archive-server
 * script's start in it, then reads the ports the script wrote there. Destruction runs stop and
 * removes the directory.
 */
#include <random>
#include <stdexcept>

#include "archive_server.h"
#include "child_process.h"
#include "running_service.h"

namespace hazeboard::service::test {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// Runs the script to its end; its messages go with the failure.
void RunScript(const std::string& command, const std::filesystem::path& work) {
  ChildProcess script({HAZEBOARD_ARCHIVE_SERVER, command, work.string()});
  std::string messages;
  while (const auto line = script.ErrorLine(std::chrono::seconds{30})) messages += *line + "\n";
  if (script.Wait(std::chrono::seconds{30}) != 0) {
    throw std::runtime_error("archive-server " + command + " failed: " + messages);
  }
}

}  // namespace

// Each under the system's temporary folder, removed with it.
ArchiveServer::ArchiveServer()
    : work_(std::filesystem::temp_directory_path() /
            ("hazeboard-archive-" + std::to_string(std::random_device{}()))) {
  RunScript("start", work_);
  Open();
}

ArchiveServer::~ArchiveServer() {
  Kill();
  std::error_code ignored;
  std::filesystem::remove_all(work_, ignored);
}

// Checks only that the programs exist. A server that then fails to start throws from the
// constructor instead.
std::optional<std::string> ArchiveServer::Missing() {
  if (!std::filesystem::exists(kNginx)) return "no nginx (Debian: nginx-light)";
  if (!std::filesystem::exists("/usr/bin/openssl")) return "no openssl (Debian: openssl)";
  return std::nullopt;
}

void ArchiveServer::Kill() { RunScript("stop", work_); }

}  // namespace hazeboard::service::test
