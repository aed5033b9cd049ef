#pragma once

// HTTP GET over libcurl for tool downloads and image fetches.
//
//   http::ClientSettings settings;
//   settings.ca_file = config.ca_file;
//   settings.user_agent = "...";
//   const http::Client client(settings);
//   auto response = client.get(url);       // whole body and content type, whatever the status
//   auto head = client.get_to(url, sink);  // body to `sink`, only for a 2xx status
//   http::status_text(response->status);   // "404 Not Found"
//
// Redirects are followed (at most 10); only http and https are allowed, on redirects too,
// so a server cannot send the client to file:// or any other scheme. Certificates are
// checked against the system's roots; `ca_file` replaces the roots' bundle file (Debian's
// libcurl still reads its certificate folder). There is no overall time limit: a
// connection that takes 30 s to open, or a transfer slower than the speed floor (1 KiB/s
// for 30 s), is given up. A body larger than the request's limit fails the request. A
// Client holds only settings: every request has its own connection, and one Client may be
// used from several threads. Transport failures (connect, TLS, redirect, a body cut short)
// are errors carrying libcurl's text; an HTTP error status is not a failure here but a
// value to look at.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vidlark::http {

// A transfer that moves fewer bytes a second than this for `seconds` in a row is given up,
// so neither a stalled nor a trickling server can hold a command for ever.
struct SpeedFloor {
  long bytes_per_second = 1024;
  long seconds = 30;
};

struct ClientSettings {
  std::optional<std::string> ca_file;     // PEM file of extra certificate authorities
  std::optional<std::string> user_agent;  // no User-Agent header when unset
  // https from the first address through every redirect: for downloads of programs that
  // will run. A plain http address is refused as a redirect to one would be.
  bool https_only = false;
  SpeedFloor speed_floor{};
  // "http://host:port", "socks5://…": every request goes through it. Empty: none is set,
  // and libcurl's own rules (the proxy variables of the environment) apply.
  std::string proxy{};
};

inline constexpr uint64_t kMiB = uint64_t{1} << 20;

struct Head {
  int status = 0;
  std::string content_type;  // "" when the server sent none
  bool success() const { return status >= 200 && status <= 299; }
};

struct Response : Head {
  std::string body;
};

// Receives the body piece by piece; a failure stops the transfer and becomes its result.
using BodySink = std::function<Status(std::string_view chunk)>;

class Client {
 public:
  explicit Client(ClientSettings settings = {});

  // GET with the whole body read into memory, for any status; a body of more than
  // `max_body_bytes` fails the request.
  Result<Response> get(std::string_view url,
                       std::optional<uint64_t> max_body_bytes = std::nullopt) const;

  // GET that hands a 2xx body to `sink` as it arrives (`expected_size` gets the announced
  // length first, when there is one); for any other status the body is dropped unread
  // and only the head is answered. A body announced or grown past `max_body_bytes` stops
  // the transfer and fails the request.
  Result<Head> get_to(std::string_view url, const BodySink& sink,
                      const std::function<void(uint64_t)>& expected_size = {},
                      std::optional<uint64_t> max_body_bytes = std::nullopt) const;

  const ClientSettings& settings() const { return settings_; }

 private:
  ClientSettings settings_;
};

// "512 MiB", or "1000 bytes" for a size that is no whole number of MiB.
std::string size_text(uint64_t bytes);

// "404 Not Found"; "599 <unknown status code>" for a code without a standard phrase.
std::string status_text(int status);

// Whether `url` is written out as an absolute http:// or https:// address with a host
// (ASCII case ignored in the scheme) that libcurl reads as well-formed. The text must
// itself hold "//" and the host, since tools get the address unchanged and would not
// repair "http:/host" or "http:///host" the way libcurl does.
bool is_web_address(std::string_view url);

// The standard reason phrase of a status code, or nothing.
std::optional<std::string_view> reason_phrase(int status);

// The host of an absolute address in lower case ("www.example.org"), or nothing when the
// text is no absolute address.
std::optional<std::string> url_host(std::string_view url);

}  // namespace vidlark::http
