// The feed the Windows installer keeps in the registry, as the service reads it (Windows only).
#include "feed/installed_feed.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace hazeboard::service {
namespace {

// A key of the test's own under HKEY_LOCAL_MACHINE, in the installer's layout; removed after.
class ParametersKey {
 public:
  ParametersKey() : name_(L"SOFTWARE\\HazeboardTest\\" + std::to_wstring(::GetCurrentProcessId())) {
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key_, nullptr);
  }
  ParametersKey(const ParametersKey&) = delete;
  ParametersKey& operator=(const ParametersKey&) = delete;
  ~ParametersKey() {
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, name_.c_str());
  }

  void Set(const wchar_t* value, const std::wstring& text, DWORD type = REG_SZ) const {
    ::RegSetValueExW(key_, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  const std::wstring& Name() const { return name_; }

 private:
  std::wstring name_;
  HKEY key_ = nullptr;
};

struct RegistryCase {
  const char* name;
  const wchar_t* feed;  // nullptr: no value
  const wchar_t* list;
  DWORD type;
  std::vector<std::string> flags;
};

TEST(InstalledFeed, ReadsTheInstallersValues) {
  const std::vector<RegistryCase> cases = {
      {"none", nullptr, nullptr, REG_SZ, {}},
      {"feed",
       L"https://archive.example/daily",
       nullptr,
       REG_SZ,
       {"--feed=https://archive.example/daily"}},
      {"both",
       L"http://127.0.0.1:8080/a",
       L"http://127.0.0.1:8080/list.csv",
       REG_SZ,
       {"--feed=http://127.0.0.1:8080/a", "--feed-station-list=http://127.0.0.1:8080/list.csv"}},
      // A list without an archive is no feed.
      {"list alone", nullptr, L"http://a.example/list.csv", REG_SZ, {}},
      // The page left empty: the sample data, as without an installer's value.
      {"empty", L"", L"", REG_SZ, {}},
      {"another type", L"http://a.example", nullptr, REG_EXPAND_SZ, {}},
      {"not ASCII",
       L"https://\u4F8B\u5B50.example/\u6570\u636E",
       nullptr,
       REG_SZ,
       {"--feed=https://\xE4\xBE\x8B\xE5\xAD\x90.example/\xE6\x95\xB0\xE6\x8D\xAE"}},
  };
  for (const RegistryCase& c : cases) {
    const ParametersKey key;
    if (c.feed) key.Set(L"Feed", c.feed, c.type);
    if (c.list) key.Set(L"FeedStationList", c.list, c.type);
    EXPECT_EQ(InstalledFeedFlagsAt(key.Name()), c.flags) << c.name;
  }
}

}  // namespace
}  // namespace hazeboard::service
