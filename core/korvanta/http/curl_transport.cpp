#include "korvanta/http/curl_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::http {

namespace detail {

// What arrives of one reply.
struct CurlReading {
  std::size_t limit = 0;
  std::string body;
  bool too_large = false;
  bool refused = false;  // a 401 status line: the transfer stopped right there
  // A streamed reply: the body goes to the sink, with no limit and no 401 shortcut.
  BodySink* sink = nullptr;
  CURL* easy = nullptr;
  bool started = false;  // the sink has had its start
  bool stopped = false;  // the sink stopped the transfer
};

}  // namespace detail

namespace {

using Reading = detail::CurlReading;

// Requests kept ready beside those in use; more than this are closed when they finish.
constexpr std::size_t kIdleSessions = 4;
// The longest wait for network activity before the transfer is looked at again.
constexpr int kPollMilliseconds = 1000;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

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

// Tells the sink the status and the announced length, once.
bool start_sink(Reading& reading) {
  if (reading.started) return true;
  reading.started = true;
  long status = 0;
  curl_easy_getinfo(reading.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  std::optional<std::uint64_t> announced;
  if (curl_easy_getinfo(reading.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    announced = static_cast<std::uint64_t>(length);
  }
  if (!reading.sink->start(status, announced)) {
    reading.stopped = true;
    return false;
  }
  return true;
}

extern "C" std::size_t on_header(char* data, std::size_t size, std::size_t count, void* target) {
  auto& reading = *static_cast<Reading*>(target);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  // A status line, "HTTP/1.1 401 Unauthorized" or "HTTP/2 401": the code follows the space.
  if (reading.sink == nullptr && line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    long status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() &&
                                    i < space + 4 && line[i] >= '0' && line[i] <= '9';
         ++i) {
      status = status * 10 + (line[i] - '0');
    }
    if (status == 401) {
      // Nothing of a refusal's body is needed: a slow body must not turn it into a time-out.
      reading.refused = true;
      return 0;  // ends the transfer
    }
  }
  return length;
}

extern "C" std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto& reading = *static_cast<Reading*>(target);
  const std::size_t length = size * count;
  if (reading.sink != nullptr) {
    if (!start_sink(reading)) return 0;
    if (!reading.sink->write(std::string_view(data, length))) {
      reading.stopped = true;
      return 0;  // ends the transfer
    }
    return length;
  }
  if (length > reading.limit - reading.body.size()) {
    reading.too_large = true;
    return 0;  // ends the transfer
  }
  reading.body.append(data, length);
  return length;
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

std::string size_text(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

AppError cancelled_error() { return AppError::network("the request was cancelled"); }

AppError cannot_start() { return AppError::network("the HTTP client could not start"); }

AppError stopped_error() { return AppError::network("the transfer was stopped"); }

}  // namespace

struct CurlTransport::Session {
  // The connections live in the multi handle's cache, so they outlast each request.
  MultiHandle multi;
  EasyHandle easy;
};

CurlTransport::CurlTransport(std::chrono::milliseconds timeout, std::size_t max_body)
    : timeout_(timeout), max_body_(max_body) {}

CurlTransport::~CurlTransport() = default;

void CurlTransport::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  for (Session* session : busy_) curl_multi_wakeup(session->multi.get());
}

Result<std::unique_ptr<CurlTransport::Session>> CurlTransport::take_session() {
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return unexpected(cancelled_error());
    if (!idle_.empty()) {
      session = std::move(idle_.back());
      idle_.pop_back();
      busy_.push_back(session.get());
      return session;
    }
  }
  if (!global_init()) return unexpected(cannot_start());
  session = std::make_unique<Session>();
  session->multi.reset(curl_multi_init());
  session->easy.reset(curl_easy_init());
  if (!session->multi || !session->easy) return unexpected(cannot_start());
  std::lock_guard lock(mutex_);
  if (cancelled_) return unexpected(cancelled_error());
  busy_.push_back(session.get());
  return session;
}

void CurlTransport::give_back(std::unique_ptr<Session> session) {
  // Forgets the options of the request (pointers into it among them), keeps the connections.
  curl_easy_reset(session->easy.get());
  std::lock_guard lock(mutex_);
  busy_.erase(std::find(busy_.begin(), busy_.end(), session.get()));
  if (cancelled_ || idle_.size() >= kIdleSessions) return;  // closed on leaving
  idle_.push_back(std::move(session));
}

Result<Response> CurlTransport::send(const Request& request) {
  if (auto checked = check_headers(request); !checked) return unexpected(checked.error());
  auto session = take_session();
  if (!session) return unexpected(std::move(session).error());
  Reading reading;
  reading.limit = max_body_;
  auto sent = perform(**session, request, reading);
  give_back(std::move(*session));
  return sent;
}

Result<long> CurlTransport::stream(const Request& request, BodySink& sink) {
  if (auto checked = check_headers(request); !checked) return unexpected(checked.error());
  auto session = take_session();
  if (!session) return unexpected(std::move(session).error());
  Reading reading;
  reading.sink = &sink;
  reading.easy = (*session)->easy.get();
  auto sent = perform(**session, request, reading);
  give_back(std::move(*session));
  if (!sent) return unexpected(std::move(sent).error());
  return sent->status;
}

Result<Response> CurlTransport::perform(Session& session, const Request& request,
                                        detail::CurlReading& reading) {
  CURL* h = session.easy.get();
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
  const auto timeout = request.timeout.count() > 0 ? request.timeout : timeout_;
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // A reply that announces a larger body is refused before any of it is read.
  if (reading.sink == nullptr) {
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body_));
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reading);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reading);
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

  CURLM* multi = session.multi.get();
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return unexpected(cannot_start());
  // Detached on every path: a transfer that has not ended closes its connection.
  struct Attached {
    CURLM* multi;
    CURL* easy;
    ~Attached() { curl_multi_remove_handle(multi, easy); }
  } attached{multi, h};

  int running = 1;
  while (running > 0) {
    if (cancelled_) return unexpected(cancelled_error());
    if (const CURLMcode step = curl_multi_perform(multi, &running); step != CURLM_OK) {
      return unexpected(AppError::network(curl_multi_strerror(step)));
    }
    if (running == 0) break;
    if (const CURLMcode waited = curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
        waited != CURLM_OK) {
      return unexpected(AppError::network(curl_multi_strerror(waited)));
    }
  }
  if (cancelled_) return unexpected(cancelled_error());

  CURLcode code = CURLE_OK;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) code = message->data.result;
  }
  if (reading.stopped) return unexpected(stopped_error());
  if (reading.refused) return Response{401, {}, {}};
  if (reading.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return unexpected(AppError::network("the reply is larger than " + size_text(max_body_)));
  }
  if (code != CURLE_OK) return unexpected(AppError::network(describe(code, error_text)));

  // An empty streamed body still starts the sink.
  if (reading.sink != nullptr && !start_sink(reading)) return unexpected(stopped_error());
  Response response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  char* content_type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
      content_type != nullptr) {
    response.content_type = content_type;
  }
  response.body = std::move(reading.body);
  return response;
}

}  // namespace korvanta::http
