/*
 * Fetches one URL into a string with libcurl, and resolves relative URLs. FetchUrl keeps a
 * Transfer on its stack and gives its address to two callbacks: Take gathers the body up to the
 * limit, CheckedSocket judges an address before its socket is opened. Either can stop things by
 * its return value, so it first notes the reason in the Transfer, where FetchUrl finds it when it
 * words the error.
 */
#include "compose/fetch.h"

#include <curl/curl.h>

#include <memory>

#include "compose/addresses.h"

namespace mivo::compose {
namespace {

// Shared by FetchUrl and its callbacks for one transfer. body is borrowed from the caller.
struct Transfer {
  std::string* body = nullptr;
  std::size_t limit = 0;
  bool too_big = false;
  Reach reach = Reach::kAnywhere;
  std::string refused;  // the address a public-only fetch would have reached
};

// libcurl's write callback, called once for every piece of the body. Returning anything but the
// piece's size makes libcurl fail the transfer.
std::size_t Take(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so body stays within the limit: with a limit of 10 and 8 bytes held,
  // 2 more fit and 3 do not.
  if (transfer.body->size() + n > transfer.limit) {
    transfer.too_big = true;
    return 0;  // ends the transfer
  }
  transfer.body->append(data, n);
  return n;
}

// Each connection's address is checked as it is made, after the name is
// resolved: a name cannot point elsewhere between a check and the connect.
curl_socket_t CheckedSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.reach == Reach::kPublicOnly && IsLocalAddress(&address->addr)) {
    // Noted here because libcurl itself would report no more than a failed connection.
    transfer.refused = AddressText(&address->addr);
    return CURL_SOCKET_BAD;
  }
  return OpenSocket(address->family, address->socktype, address->protocol);
}

}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return "";
  if (!base.empty() && curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
    return "";
  // Setting a URL on a handle that already holds one resolves it against that one: "pic.png" on a
  // base with path /news/feed.xml becomes /news/pic.png. With no base, url must be absolute by
  // itself.
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  char* resolved = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return "";
  std::string out = resolved;
  curl_free(resolved);
  return out;
}

// libcurl's global setup is not thread-safe in every build, so it belongs before any thread that
// fetches.
void StartFetching() { curl_global_init(CURL_GLOBAL_DEFAULT); }

bool FetchUrl(const std::string& url, int timeout_seconds, std::size_t limit, std::string& body,
              std::string* error, Reach reach, Fetched* fetched) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    if (error) *error = "cannot start a transfer";
    return false;
  }
  // Earlier contents go at once, and a failed fetch can leave part of an answer here: body counts
  // only when the result is true.
  body.clear();
  Transfer transfer;
  transfer.body = &body;
  transfer.limit = limit;
  transfer.reach = reach;
  char message[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
  // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A status of 400 or more becomes a failure; otherwise the server's error page would be returned
  // as the body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // the limit holds for what is unpacked
  // Stops early when the server announces too large a size; Take covers answers that announce
  // none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "mivonews-compose");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Take);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, CheckedSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &transfer);
  // Through a proxy the address checked would be the proxy's, not the one
  // the URL leads to.
  if (reach == Reach::kPublicOnly) curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) {
    if (fetched) {
      fetched->from_loopback = false;
      char* ip = nullptr;
      // The address of the last connection, so after redirects it is that of the final host. The
      // string belongs to the handle and is not freed here.
      if (curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr)
        fetched->from_loopback = IsLoopbackText(ip);
    }
    return true;
  }
  if (error) {
    // The callbacks' reasons come first, since result then holds just the connect or write failure
    // they caused.
    if (!transfer.refused.empty())
      *error = "leads to " + transfer.refused +
               ", a loopback, private or link-local address, which a feed from the network "
               "may not name";
    else if (transfer.too_big || result == CURLE_FILESIZE_EXCEEDED)
      *error = "bigger than the limit of " + std::to_string(limit / (1024 * 1024)) + " MiB";
    else if (result == CURLE_OPERATION_TIMEDOUT)
      *error = "no whole answer within " + std::to_string(timeout_seconds) + " seconds";
    else if (result == CURLE_TOO_MANY_REDIRECTS)
      *error = "more than 5 redirects";
    else
      *error = message[0] != '\0' ? message : curl_easy_strerror(result);
  }
  return false;
}

}  // namespace mivo::compose
