/*
 * Works out which files of one kind are served: real files pass through as they come, while sample
 * files are kept in samples_ and served only when no real file is held.
 */
#include "readings/kind_files.h"

#include <utility>

namespace hazeboard::service {

std::vector<KindFiles::Change> KindFiles::Apply(std::vector<Change> changes) {
  std::vector<Change> served;
  std::set<std::string> changed;
  for (auto& [name, file] : changes) {
    changed.insert(name);
    real_.erase(name);
    samples_.erase(name);
    if (!file) continue;
    if (file->sample) {
      samples_.insert_or_assign(name, std::move(*file));
    } else {
      real_.insert(name);
      served.emplace_back(std::move(name), std::move(file));
    }
  }
  // Samples are served only if no real file is left after this batch.
  const bool samples = real_.empty();
  const std::set<std::string> before = std::move(served_);
  for (const std::string& name : before) {
    // A name served before is reported gone unless it stays served, as a real file or as a kept
    // sample.
    if (!real_.contains(name) && !(samples && samples_.contains(name))) {
      served.emplace_back(name, std::nullopt);
    }
  }
  served_ = real_;
  if (samples) {
    // A copy: the store trims what it holds, and a sample left out must come back whole.
    for (const auto& [name, file] : samples_) {
      // A sample is sent again only when it changed in this batch or was not served before. For
      // example, once the last real file goes, every kept sample is sent.
      if (changed.contains(name) || !before.contains(name)) served.emplace_back(name, file);
      served_.insert(name);
    }
  }
  return served;
}

}  // namespace hazeboard::service
