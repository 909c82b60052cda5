#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>
#include <system_error>

#include "process/program_args.h"

namespace hazeboard::service {
namespace {

struct LocalDelete {
  void operator()(LPWSTR* args) const { ::LocalFree(args); }
};

// An unpaired surrogate becomes U+FFFD.
std::string Utf8OfWide(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminator
  return text;
}

}  // namespace

std::vector<std::string> ProgramArgs(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalDelete> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!wide) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CommandLineToArgvW");
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8OfWide(wide.get()[i]));
  return args;
}

}  // namespace hazeboard::service
