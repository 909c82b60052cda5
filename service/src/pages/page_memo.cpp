/*
 * Keeps one built page with its strong entity tag behind a mutex, so concurrent requests share a
 * single build. Callers get a shared pointer that stays valid even after a later rebuild replaces
 * it.
 */
#include "pages/page_memo.h"

#include "http/cache_validators.h"

namespace hazeboard::service {

std::shared_ptr<const MadePage> PageMemo::Get(const std::shared_ptr<const DataSet>& data,
                                              const std::function<std::string()>& build,
                                              std::chrono::sys_seconds staleBefore) {
  std::lock_guard lock(mutex_);
  // The same data set, not merely one at the same address: ownership is compared.
  const bool same =
      !madeFor_.expired() && !madeFor_.owner_before(data) && !data.owner_before(madeFor_);
  // A freed data set, a first call or a moved stale limit all force a rebuild.
  if (!same || page_ == nullptr || staleBefore != staleBefore_) {
    std::string body = build();
    std::string etag = StrongEtag(body);
    page_ = std::make_shared<const MadePage>(MadePage{std::move(body), std::move(etag)});
    madeFor_ = data;
    staleBefore_ = staleBefore;
  }
  return page_;
}

}  // namespace hazeboard::service
