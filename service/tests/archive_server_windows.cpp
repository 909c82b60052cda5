#include <cstdlib>
#include <stdexcept>

#include "archive_server.h"

namespace hazeboard::service::test {
namespace {

// The server the test run started for every test program (a CTest fixture on the Linux side).
const char* SharedServer() { return std::getenv("HAZEBOARD_TEST_ARCHIVE"); }

}  // namespace

ArchiveServer::ArchiveServer() {
  if (SharedServer() == nullptr) throw std::runtime_error("HAZEBOARD_TEST_ARCHIVE is not set");
  work_ = SharedServer();
  Open();
}

ArchiveServer::~ArchiveServer() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::optional<std::string> ArchiveServer::Missing() {
  if (SharedServer() == nullptr) return "HAZEBOARD_TEST_ARCHIVE names no archive server";
  return std::nullopt;
}

}  // namespace hazeboard::service::test
