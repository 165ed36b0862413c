#include "korvanta/http/curl_transport.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace korvanta::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl's global state, set up once for the process before the first handle.
bool global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code == CURLE_OK;
}

extern "C" std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  body->append(data, size * count);
  return size * count;
}

std::string describe(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    std::string extra = detail;
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
    if (extra != text) text += ": " + extra;
  }
  return text;
}

}  // namespace

CurlTransport::CurlTransport(std::chrono::milliseconds timeout) : timeout_(timeout) {}

Result<Response> CurlTransport::send(const Request& request) {
  if (auto checked = check_headers(request); !checked) return unexpected(checked.error());
  if (!global_init()) return unexpected(AppError::network("the HTTP client could not start"));
  EasyHandle easy(curl_easy_init());
  if (!easy) return unexpected(AppError::network("the HTTP client could not start"));
  CURL* h = easy.get();

  HeaderList headers;
  const auto add_header = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  for (const auto& header : request.headers) {
    if (!add_header(header.name + ": " + header.value)) {
      return unexpected(AppError::network("out of memory while building the request"));
    }
  }
  // No "Expect: 100-continue" round trip before a body.
  if (!add_header("Expect:")) {
    return unexpected(AppError::network("out of memory while building the request"));
  }

  std::string body;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string user_agent(kUserAgent);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    return unexpected(AppError::network("unsupported request method " + request.method));
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) return unexpected(AppError::network(describe(code, error_text)));

  Response response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  char* content_type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
      content_type != nullptr) {
    response.content_type = content_type;
  }
  response.body = std::move(body);
  return response;
}

}  // namespace korvanta::http
