#pragma once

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

 private:
  std::set<std::string> real_;
  std::map<std::string, StoredFile> samples_;
  std::set<std::string> served_;
};

}  // namespace hazeboard::service
