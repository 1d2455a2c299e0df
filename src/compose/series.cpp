/*
 * Replaces the numbered pages of a directory with a new set, in phases ordered by how much they
 * can disturb. The names found are sorted and grouped by page number, and something other than a
 * file on a needed number stops the work before anything is written. All pages then go to hidden
 * files, are synced and renamed into place in page order. Surplus old names go last, so a failure
 * there leaves the new pages standing.
 */
#include "compose/series.h"

#include <algorithm>
#include <map>

#include "base/ascii.h"
#include "compose/series_files.h"

namespace mivo::compose {

int OwnedPageNumber(std::string_view name) {
  if (name.size() < 8 || !SameIgnoringCase(name.substr(0, 3), "MVO") ||
      !SameIgnoringCase(name.substr(name.size() - 4), ".ANS"))
    return 0;
  // Prefix and suffix take seven characters: "MVO12.ans" has nine, which leaves "12".
  const std::string_view digits = name.substr(3, name.size() - 7);
  // Six digits at most keep stoi within an int, and refusing a leading zero keeps 0 free to mean
  // no page.
  if (digits.empty() || digits.size() > 6 || digits.front() == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::stoi(std::string(digits));
}

bool WriteSeries(const std::string& dir, const std::vector<std::string>& pages,
                 std::string* error) {
  std::vector<std::string> names;
  if (!NamesIn(dir, names, error)) return false;
  // The door opens MVOk.Ans exactly when it is there, else the first name
  // in byte order that differs only in case: that one is page k's spelling.
  std::sort(names.begin(), names.end());
  // Only files are pages: a directory named like one is the sysop's.
  std::map<int, std::vector<std::string>> owned;
  std::map<int, std::string> in_the_way;
  for (const std::string& name : names) {
    if (const int k = OwnedPageNumber(name)) {
      if (IsFileIn(dir, name))
        owned[k].push_back(name);
      else
        in_the_way.emplace(k, name);
    }
  }
  for (int k = 1; k <= static_cast<int>(pages.size()); ++k) {
    const auto found = in_the_way.find(k);
    // A directory is no obstacle when a file holds the same number too, as spelling() then picks
    // the file.
    if (found != in_the_way.end() && owned.find(k) == owned.end()) {
      if (error)
        *error =
            dir + "/" + found->second + ": not a file, where page " + std::to_string(k) + " goes";
      return false;
    }
  }
  const auto spelling = [&](int k) {
    const std::string plain = "MVO" + std::to_string(k) + ".Ans";
    const auto found = owned.find(k);
    if (found == owned.end()) return plain;
    // front() is the first in byte order only because names was sorted before the grouping.
    const auto& spellings = found->second;
    return std::find(spellings.begin(), spellings.end(), plain) != spellings.end()
               ? plain
               : spellings.front();
  };

  std::vector<std::string> hidden;
  const auto remove_hidden = [&] {
    for (const std::string& name : hidden) RemoveIn(dir, name, nullptr);
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string name;
    if (!WriteHiddenFile(dir, pages[i], spelling(static_cast<int>(i + 1)), &name, error)) {
      remove_hidden();
      return false;
    }
    hidden.push_back(name);
  }
  if (!SyncFilesIn(dir, error)) {
    remove_hidden();
    return false;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!RenameIn(dir, hidden[i], spelling(static_cast<int>(i + 1)), error)) {
      // Hidden files before i already bear their page names, so the cleanup starts at i.
      for (std::size_t j = i; j < hidden.size(); ++j) RemoveIn(dir, hidden[j], nullptr);
      return false;
    }
  }
  const int last = static_cast<int>(pages.size());
  for (const auto& [k, spellings] : owned) {
    const std::string kept = k <= last ? spelling(k) : "";
    for (const std::string& name : spellings)
      if (name != kept && !RemoveIn(dir, name, error)) return false;
  }
  SyncDirectory(dir);
  return true;
}

}  // namespace mivo::compose
