#include "storage/ytdlp_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "storage/codes.hpp"

namespace vidlark::storage {
namespace {

constexpr std::array<std::pair<CookieSource, std::string_view>, 3> kCookieSources = {
    {{CookieSource::None, "none"},
     {CookieSource::Browser, "browser"},
     {CookieSource::File, "file"}}};
constexpr std::array<std::pair<SponsorBlockMode, std::string_view>, 3> kSponsorBlockModes = {
    {{SponsorBlockMode::Off, "off"},
     {SponsorBlockMode::Mark, "mark"},
     {SponsorBlockMode::Remove, "remove"}}};

constexpr const char* kProxyRefused =
    "代理地址无效：应以 http://、https:// 或 socks5:// 开头并带有主机名，例如 "
    "http://127.0.0.1:7890";
constexpr const char* kRateRefused =
    "限速无效：应为大于 0 的数字，可带单位 K、M 或 G，例如 500K 或 2M；留空表示不限速";
constexpr const char* kRateTooLarge = "限速过大：换算成字节每秒后不能超过 9223372036854775807";
constexpr const char* kTemplateEmpty = "文件名模板不能为空";
constexpr const char* kTemplateLeaves =
    "文件名模板只能在下载文件夹之内：不能含有 “..”、绝对路径或盘符";
constexpr const char* kTemplateWithoutExtension =
    "文件名模板的文件名部分须含有扩展名 “.%(ext)s”（扩展名前要有一个点）";

template <class E, size_t N>
std::optional<E> choice_named(const std::array<std::pair<E, std::string_view>, N>& choices,
                              std::string_view name) {
  for (const auto& [value, text] : choices) {
    if (text == name) return value;
  }
  return std::nullopt;
}

template <class E, size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& choices, E value) {
  for (const auto& [choice, text] : choices) {
    if (choice == value) return text;
  }
  return choices.front().second;
}

bool is_listed(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// A member that the schema let through as null (missing) reads as nothing.
const Json* present(const Json& record, std::string_view key) {
  auto it = record.find(key);
  return it == record.end() || it->is_null() ? nullptr : &*it;
}

std::string text_or(const Json& record, std::string_view key, std::string fallback) {
  const Json* value = present(record, key);
  return value ? value->get<std::string>() : std::move(fallback);
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_ascii_digit);
}

bool is_host_name(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' &&
           host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdefABCDEF:.") ==
               std::string_view::npos;
  }
  return host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
         std::string_view::npos;
}

bool is_port(std::string_view port) {
  if (!all_digits(port) || port.size() > 5) return false;
  unsigned value = 0;
  std::from_chars(port.data(), port.data() + port.size(), value);
  return value >= 1 && value <= 65535;
}

// What follows the scheme: "[user[:password]@]host[:port][/]".
std::optional<std::string_view> proxy_authority(std::string_view proxy) {
  for (std::string_view scheme : {"http://", "https://", "socks5://"}) {
    if (proxy.starts_with(scheme)) {
      std::string_view rest = proxy.substr(scheme.size());
      if (rest.ends_with('/')) rest.remove_suffix(1);
      return rest;
    }
  }
  return std::nullopt;
}

bool is_drive_letter(std::string_view part) {
  return part.size() >= 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The fields the Settings page offers, in the forms it writes them. Every other form of
// yt-dlp's template language (replacements, defaults, alternatives, arithmetic, nested
// fields, object traversal) can expand to text the page never showed, ".." and "/"
// included, so none of it is taken.
struct TemplateField {
  std::string_view name;
  bool number;  // may be written with "d"
};
constexpr TemplateField kTemplateFields[] = {{"title", false},       {"uploader", false},
                                             {"upload_date", false}, {"playlist_index", true},
                                             {"height", true},       {"ext", false}};

const TemplateField* template_field(std::string_view name) {
  for (const auto& field : kTemplateFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

size_t digits_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  return end - at;
}

// A date format after ">": strftime's %Y, %m and %d between plain characters, at least one
// of them, so the date can never expand to a name such as "..", and no separator or
// character of the template language.
bool is_date_format(std::string_view format) {
  bool directive = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      if (i + 1 >= format.size() ||
          std::string_view("Ymd").find(format[i + 1]) == std::string_view::npos)
        return false;
      directive = true;
      ++i;
    } else if (std::string_view("/\\()|&,+>:*?\"<>").find(format[i]) != std::string_view::npos ||
               static_cast<unsigned char>(format[i]) < 0x20) {
      return false;
    }
  }
  return directive;
}

// How many characters of `text` (which starts with "%") make one accepted part: "%%", or a
// field of kTemplateFields in its plain form, with a width ("%(playlist_index)03d") or with
// a bound in characters or bytes ("%(title).100s", "%(title).200B"); 0 when they make none.
size_t template_part_length(std::string_view text) {
  if (text.starts_with("%%")) return 2;
  if (!text.starts_with("%(")) return 0;
  const size_t close = text.find(')');
  if (close == std::string_view::npos) return 0;
  std::string_view key = text.substr(2, close - 2);
  std::string_view date_format;
  if (const size_t arrow = key.find('>'); arrow != std::string_view::npos) {
    date_format = key.substr(arrow + 1);
    key = key.substr(0, arrow);
    if (key != "upload_date" || !is_date_format(date_format)) return 0;
  }
  const TemplateField* field = template_field(key);
  if (!field) return 0;
  size_t at = close + 1;
  const size_t width = digits_at(text, at);
  at += width;
  size_t bound = 0;
  if (at < text.size() && text[at] == '.') {
    bound = digits_at(text, at + 1);
    if (bound == 0) return 0;
    at += 1 + bound;
  }
  if (at >= text.size()) return 0;
  const char conversion = text[at];
  const bool plain = width == 0 && bound == 0;
  if (field->name == "ext" && !(plain && conversion == 's')) return 0;
  if (!date_format.empty() && conversion != 's') return 0;
  const bool accepted =
      conversion == 's' || conversion == 'B' || (conversion == 'd' && field->number && bound == 0);
  return accepted ? at + 1 : 0;
}

// The refused part as the user wrote it: a field up to its conversion letter, or the "%"
// with what follows it when it opens no field.
std::string_view refused_part(std::string_view text) {
  if (text.starts_with("%(")) {
    const size_t close = text.find(')');
    if (close == std::string_view::npos) return text;
    size_t at = close + 1;
    while (at < text.size() && (is_ascii_digit(text[at]) || text[at] == '.' ||
                                std::string_view("#-+ ").find(text[at]) != std::string_view::npos))
      ++at;
    return text.substr(0, std::min(at + 1, text.size()));
  }
  return text.substr(0, std::min<size_t>(2, text.size()));
}

std::unexpected<Error> template_part_refused(std::string_view part) {
  return fail(
      "文件名模板中的 “" + std::string(part) +
          "” 无法使用：只能用 标题、上传者、日期、编号、画质 "
          "与 %(ext)s 字段（可带宽度或长度上限，如 %(title).100s）和普通文字；百分号写作 %%",
      codes::kTemplatePartUnusable, {{"part", std::string(part)}});
}
}  // namespace

std::string_view cookie_source_name(CookieSource source) {
  return name_of(kCookieSources, source);
}

std::string_view sponsorblock_mode_name(SponsorBlockMode mode) {
  return name_of(kSponsorBlockModes, mode);
}

namespace {

const fields::Table<CookieSettings>& cookie_fields() {
  static const fields::Table<CookieSettings> table = {
      fields::optional("source", &CookieSettings::source, fields::choice(kCookieSources)),
      fields::optional("browser", &CookieSettings::browser, fields::text_of(kCookieBrowsers)),
      fields::optional("profile", &CookieSettings::profile, fields::text()),
      fields::optional("file", &CookieSettings::file, fields::text()),
  };
  return table;
}

const fields::Table<SponsorBlockSettings>& sponsorblock_fields() {
  static const fields::Table<SponsorBlockSettings> table = {
      fields::optional("mode", &SponsorBlockSettings::mode, fields::choice(kSponsorBlockModes)),
      fields::optional("categories", &SponsorBlockSettings::categories,
                       fields::texts_of(kSponsorBlockCategories)),
  };
  return table;
}

}  // namespace

const fields::Table<YtdlpSettings>& ytdlp_settings_fields() {
  using S = YtdlpSettings;
  static const fields::Table<S> table = {
      fields::optional("cookies", &S::cookies, fields::record("CookieSettings", cookie_fields()))
          .refusing("Cookie 设置必须是含 source、browser、profile 与 file 文本的对象",
                    codes::kCookiesNotRecord),
      fields::optional("sponsorblock", &S::sponsorblock,
                       fields::record("SponsorBlockSettings", sponsorblock_fields()))
          .refusing("SponsorBlock 设置必须是含 mode 文本与 categories 文本列表的对象",
                    codes::kSponsorblockNotRecord),
      fields::optional("embed_metadata", &S::embed_metadata, fields::flag())
          .refusing("“嵌入元数据、封面与章节”必须是 true 或 false", codes::kEmbedMetadataNotFlag),
      fields::optional("rate_limit", &S::rate_limit, fields::text())
          .refusing(kRateRefused, codes::kRateInvalid),
      fields::optional("proxy", &S::proxy, fields::text())
          .refusing(kProxyRefused, codes::kProxyInvalid),
      fields::optional("filename_template", &S::filename_template, fields::text())
          .refusing("文件名模板必须是文本", codes::kTemplateNotText),
  };
  return table;
}

Status check_ytdlp_settings(const Json& record) {
  if (const Json* cookies = present(record, "cookies")) {
    const auto source = choice_named(kCookieSources, text_or(*cookies, "source", "none"));
    if (!source)
      return fail("Cookie 来源无效：应为 none、browser 或 file", codes::kCookieSourceInvalid);
    const auto browser = text_or(*cookies, "browser", "firefox");
    if (!is_listed(kCookieBrowsers, browser))
      return fail("不支持从浏览器 “" + browser + "” 读取 Cookie", codes::kCookieBrowserUnsupported,
                  {{"browser", browser}});
    if (*source == CookieSource::File && text_or(*cookies, "file", "").empty())
      return fail("请选择 Cookie 文件", codes::kCookieFileMissing);
  }
  if (const Json* sponsorblock = present(record, "sponsorblock")) {
    const auto mode = choice_named(kSponsorBlockModes, text_or(*sponsorblock, "mode", "off"));
    if (!mode)
      return fail("SponsorBlock 模式无效：应为 off、mark 或 remove",
                  codes::kSponsorblockModeInvalid);
    const Json* categories = present(*sponsorblock, "categories");
    for (const auto& name : categories ? *categories : Json::array()) {
      if (!is_listed(kSponsorBlockCategories, name.get_ref<const std::string&>()))
        return fail("未知的 SponsorBlock 类别：" + name.get<std::string>(),
                    codes::kSponsorblockCategoryUnknown, {{"category", name.get<std::string>()}});
    }
    if (*mode != SponsorBlockMode::Off && categories && categories->empty())
      return fail("请至少选择一个 SponsorBlock 类别", codes::kSponsorblockCategoriesEmpty);
  }
  if (auto checked = check_rate_limit(text_or(record, "rate_limit", "")); !checked) return checked;
  if (auto checked = check_proxy(text_or(record, "proxy", "")); !checked) return checked;
  return check_filename_template(
      text_or(record, "filename_template", std::string(kDefaultFilenameTemplate)));
}

Status check_proxy(std::string_view proxy) {
  if (proxy.empty()) return {};
  const auto authority = proxy_authority(proxy);
  if (!authority || authority->find_first_of(" \t\r\n/?#") != std::string_view::npos)
    return fail(kProxyRefused, codes::kProxyInvalid);
  std::string_view host_port = *authority;
  if (const auto at = host_port.rfind('@'); at != std::string_view::npos)
    host_port.remove_prefix(at + 1);
  std::string_view host = host_port;
  // The last colon outside an IPv6 literal's brackets starts the port.
  if (const auto colon = host_port.rfind(':');
      colon != std::string_view::npos && host_port.find(']', colon) == std::string_view::npos) {
    if (!is_port(host_port.substr(colon + 1))) return fail(kProxyRefused, codes::kProxyInvalid);
    host = host_port.substr(0, colon);
  }
  if (!is_host_name(host)) return fail(kProxyRefused, codes::kProxyInvalid);
  return {};
}

Status check_rate_limit(std::string_view rate) {
  if (rate.empty()) return {};
  double unit = 1;
  if (const auto at = std::string_view("KkMmGg").find(rate.back()); at != std::string_view::npos) {
    unit = std::pow(1024.0, static_cast<double>(at / 2 + 1));
    rate.remove_suffix(1);
  }
  const auto dot = rate.find('.');
  const std::string_view whole = rate.substr(0, dot);
  const bool well_formed =
      all_digits(whole) && (dot == std::string_view::npos || all_digits(rate.substr(dot + 1)));
  if (!well_formed || rate.find_first_not_of("0.") == std::string_view::npos)
    return fail(kRateRefused, codes::kRateInvalid);
  double value = 0;
  std::from_chars(rate.data(), rate.data() + rate.size(), value);
  // 2^63: the first number of bytes a signed 64-bit count cannot hold.
  if (value * unit >= 9223372036854775808.0) return fail(kRateTooLarge, codes::kRateTooLarge);
  return {};
}

Status check_filename_template(std::string_view name_template) {
  if (name_template.empty()) return fail(kTemplateEmpty, codes::kTemplateEmpty);
  if (name_template.front() == '/' || name_template.front() == '\\' ||
      is_drive_letter(name_template))
    return fail(kTemplateLeaves, codes::kTemplateLeavesFolder);
  for (size_t start = 0; start <= name_template.size();) {
    const size_t end = std::min(name_template.find_first_of("/\\", start), name_template.size());
    if (name_template.substr(start, end - start) == "..")
      return fail(kTemplateLeaves, codes::kTemplateLeavesFolder);
    start = end + 1;
  }
  for (size_t at = name_template.find('%'); at != std::string_view::npos;
       at = name_template.find('%', at)) {
    const size_t length = template_part_length(name_template.substr(at));
    if (length == 0) return template_part_refused(refused_part(name_template.substr(at)));
    at += length;
  }
  const size_t last_separator = name_template.find_last_of("/\\");
  const std::string_view file_name = last_separator == std::string_view::npos
                                         ? name_template
                                         : name_template.substr(last_separator + 1);
  if (file_name.find(".%(ext)s") == std::string_view::npos)
    return fail(kTemplateWithoutExtension, codes::kTemplateWithoutExtension);
  return {};
}

std::string proxy_credentials(std::string_view proxy) {
  const auto authority = proxy_authority(proxy);
  if (!authority) return "";
  const auto at = authority->rfind('@');
  return at == std::string_view::npos ? "" : std::string(authority->substr(0, at));
}

}  // namespace vidlark::storage
