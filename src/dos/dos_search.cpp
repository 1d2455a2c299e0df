// What both platforms' directory searches share: the matches in order and
// the next of them. Kept apart from dos_common.cpp, whose text files call the
// platform: the string code instantiated here must not drag those into a
// program that links only the console.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"

namespace mivo {

int FirstMatch(SearchRecord& rec, std::vector<std::string> found, bool wild,
               std::string_view name_part) {
  std::sort(found.begin(), found.end());
  if (!wild && !found.empty()) {
    auto exact = std::find(found.begin(), found.end(), name_part);
    found = {exact != found.end() ? *exact : found.front()};
  }
  rec.matches = std::move(found);
  return SearchNext(rec);
}

int SearchNext(SearchRecord& rec) {
  if (rec.next >= rec.matches.size()) return kNoMoreFiles;
  rec.name = CountedString(rec.matches[rec.next++]);
  return 0;
}

}  // namespace mivo
