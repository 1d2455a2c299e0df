// The dates of feeds: RFC 822's of RSS ("Tue, 10 Jun 2003 04:00:00 GMT")
// and ISO 8601's of Atom ("2003-12-13T18:30:02Z"), read and shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivo::compose {

// Seconds since 1970 (UTC); nothing when text is no date of either form.
std::optional<long long> ParseFeedDate(std::string_view text);

// "2003-06-10 04:00 UTC".
std::string FeedDateText(long long seconds);

}  // namespace mivo::compose
