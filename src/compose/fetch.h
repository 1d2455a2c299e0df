// A feed or picture fetched by libcurl: http and https only (redirects too),
// the certificate verified, at most five redirects, a time limit for the
// whole transfer and a size limit for what it brings.
#pragma once

#include <cstddef>
#include <string>

namespace mivo::compose {

// Once, before the first fetch.
void StartFetching();

// Where a fetch may connect. A URL named by a feed from the network may not
// lead to this machine or its network: every address the fetch connects to
// (redirects too) must then be public.
enum class Reach { kAnywhere, kPublicOnly };

struct Fetched {
  bool from_loopback = false;  // the answer came from this machine (127.0.0.0/8, ::1)
};

// false and *error (one line, naming why) when the body cannot be had whole.
bool FetchUrl(const std::string& url, int timeout_seconds, std::size_t limit, std::string& body,
              std::string* error, Reach reach = Reach::kAnywhere, Fetched* fetched = nullptr);

// url resolved against base (a URL): an absolute one as it is; "" when it
// cannot be made a URL.
std::string ResolveUrl(const std::string& base, const std::string& url);

}  // namespace mivo::compose
