#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "readings/data_set.h"

namespace hazeboard::service {

// A page with its entity tag, hashed once when the page is made rather than on every reply.
struct MadePage {
  std::string body;
  std::string etag;
};

// A page made once per data set and served as made until the data changes, for a page too
// large to draw on every request. Holds the data set weakly, so an old one is freed on time.
// A page that also shows which hours are stale is made again when the mark moves.
class PageMemo {
 public:
  std::shared_ptr<const MadePage> Get(
      const std::shared_ptr<const DataSet>& data, const std::function<std::string()>& build,
      std::chrono::sys_seconds staleBefore = std::chrono::sys_seconds::min());

 private:
  std::mutex mutex_;
  std::weak_ptr<const DataSet> madeFor_;
  std::chrono::sys_seconds staleBefore_ = std::chrono::sys_seconds::min();
  std::shared_ptr<const MadePage> page_;
};

}  // namespace hazeboard::service
