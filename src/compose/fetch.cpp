#include "compose/fetch.h"

#include <curl/curl.h>

#include <memory>

namespace mivo::compose {
namespace {

struct Transfer {
  std::string* body;
  std::size_t limit;
  bool too_big = false;
};

std::size_t Take(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer.body->size() + n > transfer.limit) {
    transfer.too_big = true;
    return 0;  // ends the transfer
  }
  transfer.body->append(data, n);
  return n;
}

}  // namespace

void StartFetching() { curl_global_init(CURL_GLOBAL_DEFAULT); }

bool FetchUrl(const std::string& url, int timeout_seconds, std::size_t limit, std::string& body,
              std::string* error) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    if (error) *error = "cannot start a transfer";
    return false;
  }
  body.clear();
  Transfer transfer{&body, limit};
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
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // the limit holds for what is unpacked
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "mivonews-compose");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Take);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) return true;
  if (error) {
    if (transfer.too_big || result == CURLE_FILESIZE_EXCEEDED)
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
