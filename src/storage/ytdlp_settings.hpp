#pragma once

// The settings that shape every yt-dlp run: signed-in access through cookies, SponsorBlock,
// embedded metadata, a speed limit, a proxy and the file-name template. They are members
// of settings.json beside the others; a file written before they existed loads with the
// defaults below.

#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"

namespace vidlark::storage {

enum class CookieSource { None, Browser, File };

inline constexpr std::string_view kCookieBrowsers[] = {"firefox", "chrome", "chromium", "edge",
                                                       "brave"};

struct CookieSettings {
  CookieSource source = CookieSource::None;
  std::string browser = "firefox";
  std::string profile;  // empty: the browser's default profile
  std::string file;     // a Netscape cookies file
  bool operator==(const CookieSettings&) const = default;
};

enum class SponsorBlockMode { Off, Mark, Remove };

// The categories a segment can be marked as a chapter or cut out for.
inline constexpr std::string_view kSponsorBlockCategories[] = {
    "sponsor", "intro", "outro", "selfpromo", "preview", "filler", "interaction", "music_offtopic"};

struct SponsorBlockSettings {
  SponsorBlockMode mode = SponsorBlockMode::Off;
  std::vector<std::string> categories = {"sponsor"};
  bool operator==(const SponsorBlockSettings&) const = default;
};

inline constexpr std::string_view kDefaultFilenameTemplate = "%(title)s.%(ext)s";

struct YtdlpSettings {
  CookieSettings cookies;
  SponsorBlockSettings sponsorblock;
  bool embed_metadata = true;
  std::string rate_limit;  // "2M", "500K"; empty: no limit
  std::string proxy;       // empty: no proxy
  std::string filename_template{kDefaultFilenameTemplate};
  bool operator==(const YtdlpSettings&) const = default;
};

// The members' place in the settings record, all optional: a member that is missing, or a
// choice this version does not know, takes its default, so an older or newer file still
// loads. A member of the wrong kind sent by a page (a number as text, null) is answered
// with the member's rule in the user's words.
const fields::Table<YtdlpSettings>& ytdlp_settings_fields();
// What `save_settings` refuses in a record the schema has passed: the first value that is
// not one of the choices or does not have its form, with a text that says what is expected.
Status check_ytdlp_settings(const Json& record);
Status check_proxy(std::string_view proxy);
// A number with an optional K, M or G (1024-based, as yt-dlp reads it) that, in bytes per
// second, fits a signed 64-bit number.
Status check_rate_limit(std::string_view rate);
Status check_filename_template(std::string_view name_template);

std::string_view cookie_source_name(CookieSource source);
std::string_view sponsorblock_mode_name(SponsorBlockMode mode);

// The user name and password of a proxy address ("user:secret"), or "" when it has none.
std::string proxy_credentials(std::string_view proxy);

}  // namespace vidlark::storage
