// The composed pages into a door directory, in place of its old series.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivo::compose {

// k when name is MVOk.Ans in any letter case (k without leading zeros), else 0.
int OwnedPageNumber(std::string_view name);

// pages[k-1] becomes page k. Every new page is written beside its name
// first; only then are they renamed into place, each onto the spelling its
// name already has, and the pages above the last removed (other spellings of
// a page number as well). Nothing else in dir is touched. false and *error:
// before the first rename, dir's old series is as it was.
bool WriteSeries(const std::string& dir, const std::vector<std::string>& pages, std::string* error);

}  // namespace mivo::compose
