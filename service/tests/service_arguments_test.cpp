// The service binary started with arguments that the ANSI code page cannot hold.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "city_file_fixture.h"
#include "feed/curl_path.h"
#include "http_client.h"
#include "options.h"
#include "running_service.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    // Null and INVALID_HANDLE_VALUE both mean nothing is held: CreatePipe and CreateProcessW use
    // the two for different failures, and the destructor skips either one.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE Get() const { return handle_; }
  // Win32 calls that return a handle through a pointer, such as CreatePipe, write into the member
  // directly. Whatever was held before is overwritten without being closed, so call this only on
  // an empty handle.
  HANDLE* Out() { return &handle_; }

 private:
  HANDLE handle_;
};

// Converts UTF-8 through PathOfUtf8 into the wide form the W APIs take. Names outside the ANSI
// code page reach CreateProcessW intact, with no lossy narrow step.
std::wstring WideOf(const std::string& utf8) { return PathOfUtf8(utf8).wstring(); }

// hazeboard-service started from a wide command line, its stderr on a pipe; ended when
// destroyed.
class ServiceProcess {
 public:
  // The pipe is made with both ends inheritable, and then only the read end is excluded. The child
  // therefore receives just the write end. The local `write` is closed when the constructor
  // returns, after the child holds its own copy. Once the child exits, no write end is left open,
  // and the pipe breaks.
  explicit ServiceProcess(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    OwnedHandle write;
    if (!::CreatePipe(read_.Out(), write.Out(), &inherit, 0)) throw std::runtime_error("pipe");
    ::SetHandleInformation(read_.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write.Get();
    startup.hStdError = write.Get();
    // The binary path is quoted in case it contains spaces. The caller's arguments are appended as
    // given, so the caller must quote its own paths.
    std::wstring command = L"\"" + WideOf(HAZEBOARD_SERVICE_BINARY) + L"\" " + arguments;
    PROCESS_INFORMATION started{};
    // CreateProcessW may modify the command buffer, which is why data() is passed rather than
    // c_str(). bInheritHandles must be TRUE, or the standard handles in `startup` would not reach
    // the child.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &started)) {
      throw std::runtime_error("cannot start " + std::string(HAZEBOARD_SERVICE_BINARY));
    }
    // Only the process handle is needed, for termination in the destructor, so the thread handle
    // is closed at once.
    process_ = std::make_unique<OwnedHandle>(started.hProcess);
    ::CloseHandle(started.hThread);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  // Termination does not depend on the child's state. The wait of up to 10 seconds lets the
  // process end before the handles are closed; members are destroyed after this body runs,
  // process_ before read_.
  ~ServiceProcess() {
    ::TerminateProcess(process_->Get(), 0);
    ::WaitForSingleObject(process_->Get(), 10'000);
  }

  // Its first line, or what it wrote of it within 20 seconds or before it ended.
  std::string FirstLine() {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds{20};
    while (std::chrono::steady_clock::now() < end) {
      DWORD waiting = 0;
      // PeekNamedPipe fails once the child has ended and the pipe is broken. That is the "before
      // it ended" exit.
      if (!::PeekNamedPipe(read_.Get(), nullptr, 0, nullptr, &waiting, nullptr)) break;
      // The code polls instead of reading, so ReadFile is only called when a byte is waiting. A
      // blocking read can therefore never run past the 20-second deadline.
      if (waiting == 0) {
        ::Sleep(20);
        continue;
      }
      char byte = 0;
      DWORD got = 0;
      // Bytes are read one at a time, so nothing past the newline is consumed. The '\n' itself is
      // dropped, but a '\r' before it would stay in the text.
      if (!::ReadFile(read_.Get(), &byte, 1, &got, nullptr) || got != 1 || byte == '\n') break;
      text += byte;
    }
    return text;
  }

 private:
  OwnedHandle read_;
  std::unique_ptr<OwnedHandle> process_;
};

// The names below need a code page the prefix's locale does not have (an English one).
bool AnsiCodePageHolds(const std::wstring& text) {
  // WC_NO_BEST_FIT_CHARS stops look-alike substitution, so any character missing from the code
  // page sets `lost`. A size of 0, whether from failure or empty input, also counts as not held.
  BOOL lost = FALSE;
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
  return size > 0 && !lost;
}

TEST(ServiceArguments, ADataFolderAndFilesNamedOutsideTheAnsiCodePage) {
  const std::string folder = "空气 数据";
  // Under a UTF-8 ANSI code page every name fits, and the test could not tell converted arguments
  // from lossy ones.
  ASSERT_NE(::GetACP(), static_cast<UINT>(CP_UTF8));
  ASSERT_FALSE(AnsiCodePageHolds(WideOf(folder + "北京坏文件")))
      << "code page " << ::GetACP() << " holds the names: the test would show nothing";
  test::TempDir dir;
  // The path has two non-ANSI components, and the first contains a space, which the command line
  // at 115 must quote.
  const std::filesystem::path data = dir.Path() / PathOfUtf8(folder) / PathOfUtf8("站点");
  std::filesystem::create_directories(data);
  test::WriteFile(data / PathOfUtf8("北京.csv"), test::CityFile("北京", "61"));
  // A file with no header is skipped. The skip message names the data folder, so the folder's
  // UTF-8 round trip shows up in the first line.
  test::WriteFile(data / PathOfUtf8("坏文件.csv"), "no header\n");

  // Port 0 lets the system choose. The service reports the real port in the URL on its first line,
  // which the regex captures.
  ServiceProcess service(L"--listen 127.0.0.1:0 --data \"" + data.wstring() + L"\"");
  const std::string line = service.FirstLine();
  std::smatch port;
  ASSERT_TRUE(std::regex_search(line, port, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << line;
  EXPECT_NE(line.find(Utf8Of(data) + ": skipped 坏文件.csv: "), std::string::npos) << line;
  const auto health = test::Get(std::stoi(port[1]), "/healthz");
  ASSERT_TRUE(health);
  // Only 北京.csv loads. The bad file is reported under load_error and is not counted.
  EXPECT_NE(health->body.find(R"("files":1,"cities":1,)"), std::string::npos) << health->body;
  EXPECT_NE(health->body.find(R"("load_error":"坏文件.csv: the header line is not )"),
            std::string::npos)
      << health->body;
}

// The Windows build's libcurl opens the file by its ANSI name: converted, or refused at start.
TEST(ServiceArguments, ACaFileGoesToLibcurlInTheAnsiCodePage) {
  // The expected byte strings below assume code page 1252.
  ASSERT_EQ(::GetACP(), 1252u) << "the cases are written for an English locale";
  // The two-byte UTF-8 é becomes the single byte that code page 1252 uses for it, and the rest of
  // the path passes through unchanged.
  EXPECT_EQ(CurlPathOf("C:\\caf\xc3\xa9\\ca.pem"), "C:\\caf\xe9\\ca.pem");
  EXPECT_EQ(CurlPathOf("C:\\ca.pem"), "C:\\ca.pem");
  const auto parse = [](std::string_view file) {
    const std::vector<std::string_view> args{"--feed", "http://127.0.0.1:9/", "--feed-ca-file",
                                             file};
    return ParseOptions(args, "sample.csv");
  };
  const OptionsParse accepted = parse("C:\\café\\ca.pem");
  ASSERT_EQ(accepted.action, OptionsParse::Action::Run) << accepted.error;
  // The parsed option keeps the path exactly as given, in UTF-8.
  EXPECT_EQ(accepted.options.feed->caFile, "C:\\café\\ca.pem");
  // 证书 has no form in code page 1252, so parsing fails with an error that mentions the ANSI code
  // page.
  const OptionsParse refused = parse("C:\\证书\\ca.pem");
  EXPECT_EQ(refused.action, OptionsParse::Action::Fail);
  EXPECT_NE(refused.error.find("ANSI code page"), std::string::npos) << refused.error;
}

}  // namespace
}  // namespace hazeboard::service
