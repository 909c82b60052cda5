#include "pages/page_memo.h"

#include <exception>
#include <utility>

#include "http/cache_validators.h"

namespace hazeboard::service {
namespace {

// The same data set, not merely one at the same address: ownership is compared.
bool Same(const std::weak_ptr<const DataSet>& held, const std::shared_ptr<const DataSet>& data) {
  return !held.expired() && !held.owner_before(data) && !data.owner_before(held);
}

}  // namespace

PageMemo::Entry* PageMemo::Find(const std::shared_ptr<const DataSet>& data, std::string_view key) {
  const auto set = sets_.find(data.get());
  if (set == sets_.end()) return nullptr;
  if (!Same(set->second.data, data)) {
    sets_.erase(set);
    return nullptr;
  }
  const auto entry = set->second.pages.find(key);
  return entry == set->second.pages.end() ? nullptr : &entry->second;
}

void PageMemo::MakeRoom() {
  std::size_t held = 0;
  for (auto set = sets_.begin(); set != sets_.end();) {
    if (set->second.data.expired()) {
      set = sets_.erase(set);
      continue;
    }
    held += set->second.pages.size();
    ++set;
  }
  while (held >= keep_) {
    Sets::iterator oldestSet = sets_.end();
    std::map<std::string, Entry, std::less<>>::iterator oldest;
    for (auto set = sets_.begin(); set != sets_.end(); ++set) {
      for (auto entry = set->second.pages.begin(); entry != set->second.pages.end(); ++entry) {
        if (entry->second.page == nullptr) continue;  // its maker stores it
        if (oldestSet == sets_.end() || entry->second.used < oldest->second.used) {
          oldestSet = set;
          oldest = entry;
        }
      }
    }
    if (oldestSet == sets_.end()) return;  // every page is being made
    oldestSet->second.pages.erase(oldest);
    if (oldestSet->second.pages.empty()) sets_.erase(oldestSet);
    --held;
  }
}

std::shared_ptr<const MadePage> PageMemo::Get(const std::shared_ptr<const DataSet>& data,
                                              std::string_view key,
                                              const std::function<std::string()>& build) {
  std::unique_lock lock(mutex_);
  while (Entry* entry = Find(data, key)) {
    if (entry->page != nullptr) {
      entry->used = ++uses_;
      return entry->page;
    }
    made_.wait(lock);
  }
  MakeRoom();
  PagesOf& set = sets_[data.get()];
  set.data = data;
  set.pages.emplace(std::string(key), Entry{nullptr, ++uses_});
  lock.unlock();

  std::shared_ptr<const MadePage> page;
  try {
    std::string body = build();
    std::string etag = StrongEtag(body);
    page = std::make_shared<const MadePage>(MadePage{std::move(body), std::move(etag)});
  } catch (...) {
    lock.lock();
    if (Find(data, key) != nullptr) {
      auto& pages = sets_.at(data.get()).pages;
      pages.erase(pages.find(key));
    }
    made_.notify_all();
    throw;
  }
  lock.lock();
  if (Entry* entry = Find(data, key)) entry->page = page;
  made_.notify_all();
  return page;
}

}  // namespace hazeboard::service
