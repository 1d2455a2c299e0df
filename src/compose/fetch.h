// A feed fetched by libcurl: http and https only (redirects too), the
// certificate verified, at most five redirects, a time limit for the whole
// transfer and a size limit for what it brings.
#pragma once

#include <cstddef>
#include <string>

namespace mivo::compose {

// Once, before the first fetch.
void StartFetching();

// false and *error (one line, naming why) when the body cannot be had whole.
bool FetchUrl(const std::string& url, int timeout_seconds, std::size_t limit, std::string& body,
              std::string* error);

}  // namespace mivo::compose
