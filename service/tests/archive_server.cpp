#include "archive_server.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace hazeboard::service::test {
namespace {

// The HTTP and HTTPS ports the server wrote into WORK/ports.
std::pair<int, int> PortsOf(const std::filesystem::path& work) {
  std::ifstream in(work / "ports");
  int port = 0;
  int tlsPort = 0;
  if (!(in >> port >> tlsPort)) throw std::runtime_error("no ports in " + work.string());
  return {port, tlsPort};
}

}  // namespace

// Given the server's directory in work_: takes its ports and a folder of this test's own.
void ArchiveServer::Open() {
  const auto [port, tlsPort] = PortsOf(work_);
  port_ = port;
  tlsPort_ = tlsPort;
  own_ = "t" + std::to_string(std::random_device{}()) + std::to_string(std::random_device{}());
  root_ = work_ / "www" / own_;
  std::filesystem::create_directories(root_);
}

std::string ArchiveServer::Address(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + own_ + "/" + std::string(path);
}

std::string ArchiveServer::TlsAddress(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(tlsPort_) + "/" + own_ + "/" + std::string(path);
}

}  // namespace hazeboard::service::test
