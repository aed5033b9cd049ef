#include "storage/ytdlp_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <utility>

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
constexpr const char* kTemplateEmpty = "文件名模板不能为空";
constexpr const char* kTemplateLeaves =
    "文件名模板只能在下载文件夹之内：不能含有 “..”、绝对路径或盘符";
constexpr const char* kTemplateWithoutExtension = "文件名模板须含有扩展名 %(ext)s";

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

}  // namespace

std::string_view cookie_source_name(CookieSource source) {
  return name_of(kCookieSources, source);
}

std::string_view sponsorblock_mode_name(SponsorBlockMode mode) {
  return name_of(kSponsorBlockModes, mode);
}

std::vector<schema::Field> ytdlp_settings_fields() {
  using namespace schema;
  const auto optional_text = [](std::string name) {
    return Field{std::move(name), nullable(string()), false};
  };
  return {
      {"cookies",
       nullable(record("CookieSettings", {optional_text("source"), optional_text("browser"),
                                          optional_text("profile"), optional_text("file")})),
       false},
      {"sponsorblock",
       nullable(
           record("SponsorBlockSettings",
                  {optional_text("mode"), {"categories", nullable(array_of(string())), false}})),
       false},
      {"embed_metadata", nullable(boolean()), false},
      optional_text("rate_limit"),
      optional_text("proxy"),
      optional_text("filename_template"),
  };
}

void write_ytdlp_settings(const YtdlpSettings& settings, Json& record) {
  const auto& cookies = settings.cookies;
  record["cookies"] = {{"source", cookie_source_name(cookies.source)},
                       {"browser", cookies.browser},
                       {"profile", cookies.profile},
                       {"file", cookies.file}};
  record["sponsorblock"] = {{"mode", sponsorblock_mode_name(settings.sponsorblock.mode)},
                            {"categories", settings.sponsorblock.categories}};
  record["embed_metadata"] = settings.embed_metadata;
  record["rate_limit"] = settings.rate_limit;
  record["proxy"] = settings.proxy;
  record["filename_template"] = settings.filename_template;
}

YtdlpSettings ytdlp_settings_from_checked(const Json& record) {
  YtdlpSettings settings;
  if (const Json* cookies = present(record, "cookies")) {
    auto& into = settings.cookies;
    into.source =
        choice_named(kCookieSources, text_or(*cookies, "source", "")).value_or(into.source);
    if (auto browser = text_or(*cookies, "browser", ""); is_listed(kCookieBrowsers, browser))
      into.browser = std::move(browser);
    into.profile = text_or(*cookies, "profile", "");
    into.file = text_or(*cookies, "file", "");
  }
  if (const Json* sponsorblock = present(record, "sponsorblock")) {
    auto& into = settings.sponsorblock;
    into.mode =
        choice_named(kSponsorBlockModes, text_or(*sponsorblock, "mode", "")).value_or(into.mode);
    if (const Json* categories = present(*sponsorblock, "categories")) {
      into.categories.clear();
      for (const auto& name : *categories) {
        if (is_listed(kSponsorBlockCategories, name.get_ref<const std::string&>()))
          into.categories.push_back(name.get<std::string>());
      }
    }
  }
  if (const Json* embed = present(record, "embed_metadata"))
    settings.embed_metadata = embed->get<bool>();
  settings.rate_limit = text_or(record, "rate_limit", "");
  settings.proxy = text_or(record, "proxy", "");
  settings.filename_template =
      text_or(record, "filename_template", std::string(kDefaultFilenameTemplate));
  return settings;
}

Status check_ytdlp_settings(const Json& record) {
  if (const Json* cookies = present(record, "cookies")) {
    const auto source = choice_named(kCookieSources, text_or(*cookies, "source", "none"));
    if (!source) return fail("Cookie 来源无效：应为 none、browser 或 file");
    const auto browser = text_or(*cookies, "browser", "firefox");
    if (!is_listed(kCookieBrowsers, browser))
      return fail("不支持从浏览器 “" + browser + "” 读取 Cookie");
    if (*source == CookieSource::File && text_or(*cookies, "file", "").empty())
      return fail("请选择 Cookie 文件");
  }
  if (const Json* sponsorblock = present(record, "sponsorblock")) {
    const auto mode = choice_named(kSponsorBlockModes, text_or(*sponsorblock, "mode", "off"));
    if (!mode) return fail("SponsorBlock 模式无效：应为 off、mark 或 remove");
    const Json* categories = present(*sponsorblock, "categories");
    for (const auto& name : categories ? *categories : Json::array()) {
      if (!is_listed(kSponsorBlockCategories, name.get_ref<const std::string&>()))
        return fail("未知的 SponsorBlock 类别：" + name.get<std::string>());
    }
    if (*mode != SponsorBlockMode::Off && categories && categories->empty())
      return fail("请至少选择一个 SponsorBlock 类别");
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
    return fail(kProxyRefused);
  std::string_view host_port = *authority;
  if (const auto at = host_port.rfind('@'); at != std::string_view::npos)
    host_port.remove_prefix(at + 1);
  std::string_view host = host_port;
  // The last colon outside an IPv6 literal's brackets starts the port.
  if (const auto colon = host_port.rfind(':');
      colon != std::string_view::npos && host_port.find(']', colon) == std::string_view::npos) {
    if (!is_port(host_port.substr(colon + 1))) return fail(kProxyRefused);
    host = host_port.substr(0, colon);
  }
  if (!is_host_name(host)) return fail(kProxyRefused);
  return {};
}

Status check_rate_limit(std::string_view rate) {
  if (rate.empty()) return {};
  if (std::string_view("KkMmGg").find(rate.back()) != std::string_view::npos) rate.remove_suffix(1);
  const auto dot = rate.find('.');
  const std::string_view whole = rate.substr(0, dot);
  const bool well_formed =
      all_digits(whole) && (dot == std::string_view::npos || all_digits(rate.substr(dot + 1)));
  if (!well_formed || rate.find_first_not_of("0.") == std::string_view::npos)
    return fail(kRateRefused);
  return {};
}

Status check_filename_template(std::string_view name_template) {
  if (name_template.empty()) return fail(kTemplateEmpty);
  if (name_template.front() == '/' || name_template.front() == '\\' ||
      is_drive_letter(name_template))
    return fail(kTemplateLeaves);
  for (size_t start = 0; start <= name_template.size();) {
    const size_t end = std::min(name_template.find_first_of("/\\", start), name_template.size());
    if (name_template.substr(start, end - start) == "..") return fail(kTemplateLeaves);
    start = end + 1;
  }
  if (name_template.find("%(ext)s") == std::string_view::npos)
    return fail(kTemplateWithoutExtension);
  return {};
}

std::string proxy_credentials(std::string_view proxy) {
  const auto authority = proxy_authority(proxy);
  if (!authority) return "";
  const auto at = authority->rfind('@');
  return at == std::string_view::npos ? "" : std::string(authority->substr(0, at));
}

}  // namespace vidlark::storage
