#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "readings/readings_store.h"
#include "readings/stored_file.h"

namespace hazeboard::service {

// The files of one kind, and which of them are served: the real ones once any is held, else
// those with the sample marker, so that made-up and real data of a kind never mix. The sample
// files left out are kept, and come back when no real file of the kind is left.
class KindFiles {
 public:
  using Change = ReadingsStore::Change;

  // Takes changes of this kind (new contents of the kind, or nullopt when a file went or left
  // it) and gives the changes of the served files, in the same form.
  std::vector<Change> Apply(std::vector<Change> changes);
  // Whether the served files are sample files.
  bool Sample() const { return real_.empty() && !samples_.empty(); }
  // Sample files held but not served.
  std::size_t SamplesLeftOut() const { return real_.empty() ? 0 : samples_.size(); }

 private:
  std::set<std::string> real_;
  std::map<std::string, StoredFile> samples_;
  std::set<std::string> served_;
};

}  // namespace hazeboard::service
