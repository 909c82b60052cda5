/*
 * Keeps the stored files by name and, for each day, the files holding that day, and builds each
 * new data set from the one before. Apply forgets and retakes the changed files while collecting
 * the city-days they affect. It then trims days before the cutoff, merges each affected city on
 * its own task, and has Assemble place the results into a copy of the current data set. Within a
 * day, the file whose name sorts last supplies an hour it holds. Only the touched runs of days are
 * copied; the rest stay shared with the previous data set.
 */
#include "readings/readings_store.h"

#include <algorithm>
#include <set>

#include "readings/file_bounds.h"
#include "readings/parallel_tasks.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

// An hour's SO2 takes part in the daily mean of the 23 hours after it.
constexpr std::chrono::hours kMeanReach{kHoursPerDay - 1};

// Records that `city` needs `day` merged again. Days may repeat here; MergeCity sorts and
// deduplicates them.
void Touch(std::string_view city, std::int32_t day, auto& touched) {
  auto it = touched.find(city);
  if (it == touched.end())
    it = touched.emplace(std::string(city), std::vector<std::int32_t>{}).first;
  it->second.push_back(day);
}

}  // namespace

ReadingsStore::ReadingsStore(const BreakpointTable& table, std::optional<std::chrono::days> keep)
    : table_(table), keep_(keep) {}

std::shared_ptr<const DataSet> ReadingsStore::Apply(
    std::vector<Change> changes, std::chrono::system_clock::time_point loadedAt) {
  // Changes are handled in name order. Each file is forgotten first, so its old days are touched
  // and a replacement starts from no entry.
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.first < b.first; });
  CityDays touched;
  for (auto& [name, file] : changes) {
    Forget(name, touched);
    if (file) Take(std::move(name), std::move(*file), touched);
  }
  // An hour ahead of the clock (a wrong date within the day the readers let through) must not
  // move the cutoff past the true hours.
  Trim(touched, ChinaTime(loadedAt));
  // Cities merge and rate apart from each other, so on every core.
  std::vector<CityDays::iterator> cities;
  // Iterators into `touched` give each task its own city and day list. The map itself is not
  // changed while the tasks run, and MergeCity sorts only its own list.
  for (auto it = touched.begin(); it != touched.end(); ++it) cities.push_back(it);
  // One slot per city, so the tasks write without sharing anything.
  std::vector<std::optional<Merged>> results(cities.size());
  RunInParallel(cities.size(), [&](std::size_t i) {
    results[i] = MergeCity(cities[i]->first, cities[i]->second);
  });
  std::map<std::string, Merged, std::less<>> merged;
  for (std::size_t i = 0; i < cities.size(); ++i) {
    // A nullopt result means no day of the city changed, so Assemble leaves its entry as it was.
    if (results[i]) merged.emplace(cities[i]->first, std::move(*results[i]));
  }
  // current_ is replaced only after every merge, since MergeCity reads the previous data set
  // through it.
  current_ = Assemble(std::move(merged), loadedAt);
  return current_;
}

void ReadingsStore::Forget(const std::string& name, CityDays& touched) {
  const auto it = files_.find(name);
  if (it == files_.end()) return;
  for (const StoredFile::City& city : it->second.cities) {
    for (const DayEntry& entry : it->second.DaysOf(city)) {
      // Every day the leaving file held is touched, so the hours it supplied are merged again from
      // the files that remain.
      Touch(it->second.NameOf(city), entry.day, touched);
      if (const auto day = filesOfDay_.find(entry.day); day != filesOfDay_.end()) {
        // The keys of filesOfDay_ view the name held in files_, and its values point at the stored
        // file, so both go before the files_ entry is erased.
        day->second.erase(it->first);
        if (day->second.empty()) filesOfDay_.erase(day);
      }
    }
  }
  files_.erase(it);
}

void ReadingsStore::Take(std::string name, StoredFile file, CityDays& touched) {
  // A std::map node stays put while the file is held, so filesOfDay_ may keep its key as a view
  // and its address as a pointer.
  const auto it = files_.insert_or_assign(std::move(name), std::move(file)).first;
  for (const StoredFile::City& city : it->second.cities) {
    for (const DayEntry& entry : it->second.DaysOf(city)) {
      Touch(it->second.NameOf(city), entry.day, touched);
      filesOfDay_[entry.day][it->first] = &it->second;
    }
  }
}

// Moves the cutoff to `keep_` before the latest hour up to `horizon` and drops the
// files' days before it. The days around the old and the new cutoff are merged again: hours
// leave, or come back from the boundary day the files still hold.
void ReadingsStore::Trim(CityDays& touched, std::chrono::sys_seconds horizon) {
  movedBack_ = false;
  if (!keep_ || files_.empty()) return;
  auto latest = std::chrono::sys_seconds::min();
  for (const auto& [name, file] : files_) latest = std::max(latest, file.LatestUpTo(horizon));
  if (latest == std::chrono::sys_seconds::min()) return;  // every hour lies ahead of the clock
  // With keep_ of 7 days and the latest hour 10:00 of day 100, the cutoff is 10:00 of day 93. Days
  // up to 93 are touched, days before 93 are dropped, and day 93 keeps only the hours from 10:00
  // on.
  const std::chrono::sys_seconds cutoff = latest - *keep_;
  // An unchanged cutoff leaves every day as it is. cutoff_ starts at the earliest time, so the
  // first trim always proceeds.
  if (cutoff == cutoff_) return;
  movedBack_ = cutoff < cutoff_;
  // Touched up to the later of the two cutoffs. Days before the old cutoff's day were already
  // dropped, so this reaches both boundary days and everything between them.
  const std::int32_t lastDay = DayOf(std::max(cutoff, cutoff_));
  for (auto day = filesOfDay_.begin(); day != filesOfDay_.end() && day->first <= lastDay; ++day) {
    for (const auto& [name, file] : day->second) {
      for (const StoredFile::City& city : file->cities) {
        const std::string_view name = file->NameOf(city);
        // Only cities whose own day exists in this file are touched.
        if (file->Day(name, day->first) != nullptr) Touch(name, day->first, touched);
      }
    }
  }
  const std::int32_t firstDay = DayOf(cutoff);
  const auto dropped = filesOfDay_.lower_bound(firstDay);
  // A set, so a file holding several early days is trimmed once.
  std::set<StoredFile*> holding;  // the files with days before it
  for (auto day = filesOfDay_.begin(); day != dropped; ++day) {
    for (const auto& [name, file] : day->second) holding.insert(file);
  }
  for (StoredFile* file : holding) file->DropBefore(firstDay);
  filesOfDay_.erase(filesOfDay_.begin(), dropped);
  cutoff_ = cutoff;
}

std::shared_ptr<const DayBlock> ReadingsStore::MergeDay(std::string_view city, std::int32_t day,
                                                        std::size_t& hint) const {
  const auto files = filesOfDay_.find(day);
  if (files == filesOfDay_.end()) return nullptr;
  std::vector<const DayEntry*> entries;  // by file name
  for (const auto& [name, file] : files->second) {
    if (const DayEntry* entry = file->Day(city, day, &hint)) entries.push_back(entry);
  }
  if (entries.empty()) return nullptr;
  // A single file's day lying wholly at or after the cutoff is shared as it is, with no copy.
  if (entries.size() == 1 && HourAt(day, 0) >= cutoff_) return entries.front()->block;
  DayBlock merged;
  for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
    // Hours before the cutoff are left out; this is how the boundary day loses its early hours.
    if (HourAt(day, hour) < cutoff_) continue;
    // From the last file name back, so the later file's hour wins.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if ((*it)->block->Has(hour)) {
        merged.CopyHour(hour, *(*it)->block);
        break;
      }
    }
  }
  // A day that kept no hour at or after the cutoff is reported as absent.
  if (merged.Empty()) return nullptr;
  return std::make_shared<const DayBlock>(std::move(merged));
}

// Puts the merged `block` for `day` into `days`; widens [first, last] to the hours whose
// reading changed. False when the day's block stays the same.
bool ReadingsStore::PutDay(std::vector<DayEntry>& days, std::int32_t day,
                           std::shared_ptr<const DayBlock> block, std::size_t& hours,
                           std::optional<std::chrono::sys_seconds>& first,
                           std::chrono::sys_seconds& last) {
  const auto pos = std::lower_bound(days.begin(), days.end(), day,
                                    [](const DayEntry& e, std::int32_t d) { return e.day < d; });
  const bool held = pos != days.end() && pos->day == day;
  const DayBlock* before = held ? pos->block.get() : nullptr;
  // The same block pointer, or null both before and after, means nothing to do. So the erase below
  // runs only for a day that was held.
  if (block.get() == before) return false;
  for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
    const bool was = before != nullptr && before->Has(hour);
    const bool is = block != nullptr && block->Has(hour);
    if (!was && !is) continue;
    // Hours present on both sides and equal do not widen the range.
    if (was && is && before->SameHour(hour, *block)) continue;
    const auto at = HourAt(day, hour);
    if (!first || at < *first) first = at;
    last = std::max(last, at);
  }
  // The city's hour total moves by the difference between the old and new block.
  hours -= before != nullptr ? before->HourCount() : 0;
  hours += block != nullptr ? block->HourCount() : 0;
  if (block == nullptr) {
    days.erase(pos);
  } else if (held) {
    pos->block = std::move(block);
  } else {
    days.insert(pos, {day, std::move(block)});
  }
  return true;
}

// The city with its touched days merged again, or nullopt when none of them changed.
std::optional<ReadingsStore::Merged> ReadingsStore::MergeCity(
    std::string_view city, std::vector<std::int32_t>& days) const {
  // Sorted and deduplicated so the days come grouped by run, which the loop below relies on.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  const CityHistory* old = current_->HistoryOf(city);
  auto next =
      old != nullptr ? std::make_shared<CityHistory>(*old) : std::make_shared<CityHistory>();
  next->name = city;
  bool replaced = false;
  std::optional<std::chrono::sys_seconds> first;
  auto last = std::chrono::sys_seconds::min();
  std::size_t hint = 0;  // the city's place in the files' city lists
  for (auto day = days.begin(); day != days.end();) {
    // The touched days of one run: only that run is copied.
    const std::int32_t key = RunOf(*day);
    auto runAt = next->FirstRunFrom(key);
    const bool held = runAt != next->runs.end() && (*runAt)->key == key;
    // A run is copied only when one of its days is touched; the other runs stay shared with `old`.
    auto run = held ? std::make_shared<DayRun>(**runAt) : std::make_shared<DayRun>(DayRun{key, {}});
    bool changed = false;
    for (; day != days.end() && RunOf(*day) == key; ++day) {
      // PutDay comes before `|| changed`, so it runs for every day even after an earlier day
      // changed.
      changed =
          PutDay(run->days, *day, MergeDay(city, *day, hint), next->hours, first, last) || changed;
    }
    if (!changed) continue;
    replaced = true;
    // An iterator for the same place in `next->runs`, needed to erase, replace or insert there.
    const auto pos = next->runs.begin() + (runAt - next->runs.cbegin());
    // A run left with no day is removed; an empty run that was never held is simply not added.
    if (run->days.empty()) {
      if (held) next->runs.erase(pos);
    } else if (held) {
      *pos = std::move(run);
    } else {
      next->runs.insert(pos, std::move(run));
    }
  }
  if (!replaced) return std::nullopt;

  // rerate is set only when some hour actually differs. A new block with the same hours replaces
  // the history but leaves nothing to rate.
  Merged merged{next, 0, first.has_value(), first.value_or(std::chrono::sys_seconds::min())};
  const auto index = current_->byName_->find(city);
  if (index != current_->byName_->end()) {
    // Starts from the city's stored count, which is then corrected only over the changed span.
    merged.disagreements = current_->disagreements_[index->second];
  }
  if (first) {
    // A changed hour can change the rating of the day after it, through the SO2 mean.
    const auto reach = last + kMeanReach;
    // Changed hours from 10:00 of day 5 to 14:00 of day 6 give a window up to 13:00 of day 7. The
    // old history's count there is taken off and the new one's is added.
    if (old != nullptr) merged.disagreements -= CountDisagreements(table_, *old, *first, reach);
    merged.disagreements += CountDisagreements(table_, *next, *first, reach);
  }
  return merged;
}

std::shared_ptr<const DataSet> ReadingsStore::Assemble(
    std::map<std::string, Merged, std::less<>> merged,
    std::chrono::system_clock::time_point loadedAt) const {
  // A copy of the current data set; histories that are not replaced below stay shared with it.
  auto next = std::make_shared<DataSet>(*current_);
  std::vector<bool> removed(next->cities_.size(), false);
  bool reindex = false;
  for (auto it = merged.begin(); it != merged.end();) {
    const auto index = next->byName_->find(it->first);
    if (index == next->byName_->end()) {
      ++it;  // a new city, placed below
      continue;
    }
    const std::size_t i = index->second;
    Merged& city = it->second;
    // A city left with no hour is marked for removal; the vectors are compacted below.
    if (city.history->hours == 0) {
      removed[i] = reindex = true;
    } else {
      if (city.rerate) {
        // Rated again from `changedFrom`, with its previous report passed in; without `rerate` the
        // old report stands.
        next->cities_[i] = RateCity(table_, *city.history, &next->cities_[i], city.changedFrom);
      }
      next->histories_[i] = std::move(city.history);
      next->disagreements_[i] = city.disagreements;
    }
    // Each placed city leaves `merged`, so afterwards only the new cities remain.
    it = merged.erase(it);
  }
  // New cities in order of their first row, the files taken in name order.
  for (const auto& [name, file] : files_) {
    for (const std::uint32_t at : file.cityOrder) {
      // Stops once every new city is placed.
      if (merged.empty()) break;
      const auto city = merged.find(file.NameOf(file.cities[at]));
      if (city == merged.end()) continue;
      // A new city with no hour is dropped without taking a place.
      if (city->second.history->hours > 0) {
        reindex = true;
        next->cities_.push_back(RateCity(table_, *city->second.history));
        next->histories_.push_back(std::move(city->second.history));
        next->disagreements_.push_back(city->second.disagreements);
        removed.push_back(false);
      }
      merged.erase(city);
    }
  }
  // Compacts the three vectors, keeping the survivors' order, and rebuilds the name index from
  // their new positions.
  if (reindex) {
    std::size_t kept = 0;
    auto index = std::make_shared<DataSet::NameIndex>();
    for (std::size_t i = 0; i < removed.size(); ++i) {
      if (removed[i]) continue;
      if (kept != i) {
        next->cities_[kept] = std::move(next->cities_[i]);
        next->histories_[kept] = std::move(next->histories_[i]);
        next->disagreements_[kept] = next->disagreements_[i];
      }
      index->emplace(next->histories_[kept]->name, kept);
      ++kept;
    }
    next->cities_.resize(kept);
    next->histories_.resize(kept);
    next->disagreements_.resize(kept);
    next->byName_ = std::move(index);
  }

  // The counts and totals are summed afresh from every held file, not adjusted.
  next->files_ = files_.size();
  next->rows_ = next->skippedRows_ = next->skippedCells_ = 0;
  next->sample_ = false;
  for (const auto& [name, file] : files_) {
    next->rows_ += file.readRows;
    next->skippedRows_ += file.skippedRows;
    next->skippedCells_ += file.skippedCells;
    next->sample_ = next->sample_ || file.sample;
  }
  next->aqiDisagreements_ = next->hoursHeld_ = 0;
  std::optional<std::chrono::sys_seconds> latest, oldest;
  for (std::size_t i = 0; i < next->histories_.size(); ++i) {
    const CityHistory& history = *next->histories_[i];
    next->aqiDisagreements_ += next->disagreements_[i];
    next->hoursHeld_ += history.hours;
    // value_or seeds each bound with the first city's value.
    latest = std::max(latest.value_or(history.Latest()), history.Latest());
    oldest = std::min(oldest.value_or(history.Oldest()), history.Oldest());
  }
  // With no city held, both texts are empty and latest_ is the epoch.
  next->dataTime_ = latest ? TimeText(*latest) : "";
  next->latest_ = latest.value_or(std::chrono::sys_seconds{});
  next->oldestTime_ = oldest ? TimeText(*oldest) : "";
  next->loadedAt = loadedAt;
  return next;
}

}  // namespace hazeboard::service
