#include "http/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "util/ascii.hpp"

namespace vidlark::http {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 30;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct Transfer {
  const BodySink* sink = nullptr;
  const std::function<void(uint64_t)>* expected_size = nullptr;
  bool success_only = false;
  bool started = false;
  bool dropped_for_status = false;
  std::optional<uint64_t> max_bytes;
  uint64_t received = 0;
  bool too_large = false;
  std::optional<Error> sink_error;
  CURL* handle = nullptr;
};

bool status_allows_body(CURL* handle) {
  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  return code >= 200 && code <= 299;
}

// False when the announced length is already past the limit.
bool announce_size(Transfer& transfer) {
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) return true;
  if (transfer.max_bytes && static_cast<uint64_t>(length) > *transfer.max_bytes) return false;
  if (transfer.expected_size && *transfer.expected_size)
    (*transfer.expected_size)(static_cast<uint64_t>(length));
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (!transfer.started) {
    transfer.started = true;
    if (transfer.success_only && !status_allows_body(transfer.handle)) {
      transfer.dropped_for_status = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (!announce_size(transfer)) {
      transfer.too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  transfer.received += bytes;
  if (transfer.max_bytes && transfer.received > *transfer.max_bytes) {
    transfer.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (auto written = (*transfer.sink)(std::string_view(data, bytes)); !written) {
    transfer.sink_error = written.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

std::string failure_text(std::string_view url, CURLcode code, const char* detail) {
  std::string text = "request for " + std::string(url) + " failed: ";
  text += (detail && *detail) ? detail : curl_easy_strerror(code);
  return text;
}

Status configure(CURL* handle, const ClientSettings& settings, const std::string& url,
                 char* error_buffer) {
  const char* protocols = settings.https_only ? "https" : "http,https";
  bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT,
                              settings.speed_floor.bytes_per_second) == CURLE_OK;
  ok = ok &&
       curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.speed_floor.seconds) == CURLE_OK;
  if (ok && settings.ca_file) {
    ok = curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file->c_str()) == CURLE_OK;
  }
  if (ok && !settings.proxy.empty()) {
    ok = curl_easy_setopt(handle, CURLOPT_PROXY, settings.proxy.c_str()) == CURLE_OK;
  }
  if (ok && settings.user_agent) {
    ok = curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.user_agent->c_str()) == CURLE_OK;
  }
  if (!ok) return fail("request for " + url + " could not be set up");
  return {};
}

Head read_head(CURL* handle) {
  Head head;
  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  head.status = static_cast<int>(code);
  const char* type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
  if (type) head.content_type = type;
  return head;
}

Result<Head> perform(const ClientSettings& settings, std::string_view url_view,
                     const BodySink& sink, const std::function<void(uint64_t)>* expected_size,
                     bool success_only, std::optional<uint64_t> max_bytes) {
  init_curl_once();
  Easy easy(curl_easy_init());
  if (!easy) return fail("request for " + std::string(url_view) + " could not be set up");
  const std::string url(url_view);
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (auto configured = configure(easy.get(), settings, url, error_buffer); !configured) {
    return std::unexpected(configured.error());
  }
  Transfer transfer;
  transfer.sink = &sink;
  transfer.expected_size = expected_size;
  transfer.success_only = success_only;
  transfer.max_bytes = max_bytes;
  transfer.handle = easy.get();
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(easy.get());
  if (transfer.dropped_for_status) return read_head(easy.get());
  if (transfer.too_large) {
    return fail("request for " + url + " failed: the response body is larger than " +
                size_text(*max_bytes));
  }
  if (transfer.sink_error) return std::unexpected(*transfer.sink_error);
  if (code != CURLE_OK) return fail(failure_text(url, code, error_buffer));
  return read_head(easy.get());
}

}  // namespace

Client::Client(ClientSettings settings) : settings_(std::move(settings)) {}

Result<Response> Client::get(std::string_view url, std::optional<uint64_t> max_body_bytes) const {
  std::string body;
  const BodySink sink = [&](std::string_view chunk) -> Status {
    body.append(chunk);
    return {};
  };
  auto head = perform(settings_, url, sink, nullptr, false, max_body_bytes);
  if (!head) return std::unexpected(head.error());
  Response response;
  static_cast<Head&>(response) = std::move(*head);
  response.body = std::move(body);
  return response;
}

Result<Head> Client::get_to(std::string_view url, const BodySink& sink,
                            const std::function<void(uint64_t)>& expected_size,
                            std::optional<uint64_t> max_body_bytes) const {
  return perform(settings_, url, sink, &expected_size, true, max_body_bytes);
}

std::string size_text(uint64_t bytes) {
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

namespace {

// The standard reason phrases, ordered by code: libcurl reports only the number, and the
// phrase is what tells a user why a download failed.
struct ReasonPhrase {
  int status;
  std::string_view phrase;
};
constexpr ReasonPhrase kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};
static_assert(std::ranges::is_sorted(kReasonPhrases, {}, &ReasonPhrase::status));

}  // namespace

std::optional<std::string_view> reason_phrase(int status) {
  const auto* found = std::ranges::lower_bound(kReasonPhrases, status, {}, &ReasonPhrase::status);
  if (found == std::ranges::end(kReasonPhrases) || found->status != status) return std::nullopt;
  return found->phrase;
}

bool is_web_address(std::string_view url) {
  std::string_view rest;
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_ascii_case(url, scheme)) rest = url.substr(scheme.size());
  }
  if (rest.empty() || rest.find_first_of("/?#") == 0) return false;
  // libcurl reads a C string, so it would see only the part before a NUL.
  if (url.find('\0') != std::string_view::npos) return false;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  // A space in a path or query is what a browser's address bar shows and yt-dlp takes; one
  // in the host is still refused.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(),
                              CURLU_ALLOW_SPACE) != CURLUE_OK)
    return false;
  char* host = nullptr;
  const bool has_host =
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  curl_free(host);
  return has_host;
}

std::string status_text(int status) {
  const auto phrase = reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

std::optional<std::string> url_host(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
    return std::nullopt;
  std::string answer = ascii_lower(host);
  curl_free(host);
  return answer;
}

}  // namespace vidlark::http
