#include "storage/ytdlp_settings.hpp"

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::storage {
namespace {

constexpr const char* kProxyRefused =
    "代理地址无效：应以 http://、https:// 或 socks5:// 开头并带有主机名，例如 "
    "http://127.0.0.1:7890";
constexpr const char* kRateRefused =
    "限速无效：应为大于 0 的数字，可带单位 K、M 或 G，例如 500K 或 2M；留空表示不限速";
constexpr const char* kRateTooLarge = "限速过大：换算成字节每秒后不能超过 9223372036854775807";
constexpr const char* kTemplateLeaves =
    "文件名模板只能在下载文件夹之内：不能含有 “..”、绝对路径或盘符";

// nullptr: accepted.
struct FormCase {
  const char* text;
  const char* refusal;
};

void expect_forms(Status (*check)(std::string_view), std::initializer_list<FormCase> cases) {
  for (const auto& c : cases) {
    const auto checked = check(c.text);
    if (!c.refusal) {
      EXPECT_TRUE(checked) << c.text << ": " << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << c.text;
      EXPECT_EQ(checked.error().message(), c.refusal) << c.text;
    }
  }
}

TEST(SettingForms, AProxyIsHttpHttpsOrSocks5WithAHost) {
  expect_forms(check_proxy, {
                                {"", nullptr},
                                {"http://127.0.0.1:7890", nullptr},
                                {"https://proxy.example.org", nullptr},
                                {"socks5://localhost:1080/", nullptr},
                                {"http://user:p%40ss@proxy-1.lan:3128", nullptr},
                                {"http://[::1]:8080", nullptr},
                                {"ftp://proxy:21", kProxyRefused},
                                {"socks4://proxy:1080", kProxyRefused},
                                {"127.0.0.1:7890", kProxyRefused},
                                {"HTTP://proxy:80", kProxyRefused},
                                {"http://", kProxyRefused},
                                {"http://:8080", kProxyRefused},
                                {"http://proxy:0", kProxyRefused},
                                {"http://proxy:65536", kProxyRefused},
                                {"http://proxy:80x", kProxyRefused},
                                {"http://proxy/path", kProxyRefused},
                                {"http://pro xy:80", kProxyRefused},
                                {" http://proxy:80", kProxyRefused},
                            });
}

TEST(SettingForms, ARateIsANumberWithAnOptionalUnit) {
  expect_forms(check_rate_limit, {
                                     {"", nullptr},
                                     {"2M", nullptr},
                                     {"500K", nullptr},
                                     {"1.5m", nullptr},
                                     {"1G", nullptr},
                                     {"4096", nullptr},
                                     {"0", kRateRefused},
                                     {"0.0K", kRateRefused},
                                     {"2MB", kRateRefused},
                                     {"2 M", kRateRefused},
                                     {"-1M", kRateRefused},
                                     {"M", kRateRefused},
                                     {".5M", kRateRefused},
                                     {"5.M", kRateRefused},
                                     {"2T", kRateRefused},
                                     {"fast", kRateRefused},
                                     // Bytes per second as a signed 64-bit number: 2^33 G is 2^63.
                                     {"8589934591G", nullptr},
                                     {"8589934592G", kRateTooLarge},
                                     {"999999999999999999999G", kRateTooLarge},
                                     {"9223372036854775808", kRateTooLarge},
                                 });
}

Json template_cases() {
  auto table = parse_json(vidlark::testing::read_text(VIDLARK_TEMPLATE_CASES));
  return table ? table->at("cases") : Json::array();
}

// The table the Settings page's own check is tested against as well.
TEST(SettingForms, AFileNameTemplateUsesOnlyThePagesFieldsAndStaysInsideTheFolder) {
  const Json cases = template_cases();
  ASSERT_FALSE(cases.empty());
  for (const auto& row : cases) {
    const std::string name = row.at("case").get<std::string>();
    const auto checked = check_filename_template(row.at("template").get<std::string>());
    if (row.at("refusal").is_null()) {
      EXPECT_TRUE(checked) << name << ": " << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << name;
      EXPECT_EQ(checked.error().message(), row.at("refusal").get<std::string>()) << name;
    }
  }
}

// What the check lets through is named by Debian's yt-dlp inside the folder. yt-dlp reads the
// video from a file, so nothing is fetched.
TEST(SettingForms, EveryAcceptedTemplateOfTheTableNamesAFileInsideTheFolderLinuxOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "Debian's yt-dlp runs on Linux";
#else
  if (!std::filesystem::exists("/usr/bin/yt-dlp")) GTEST_SKIP() << "no /usr/bin/yt-dlp";
  const vidlark::testing::TempProfile profile;
  const auto folder = profile.root() / "downloads";
  const auto info = profile.root() / "video.info.json";
  vidlark::testing::write_text(
      info, R"({"id": "a1b2c3", "title": "示例视频", "uploader": "示例频道",)"
            R"( "upload_date": "20240315", "playlist_index": 3, "height": 1080, "ext": "mp4",)"
            R"( "url": "http://127.0.0.1:9/v.mp4", "extractor": "generic",)"
            R"( "extractor_key": "Generic", "webpage_url": "http://127.0.0.1:9/v"})");
  size_t accepted = 0;
  for (const auto& row : template_cases()) {
    if (!row.at("refusal").is_null()) continue;
    ++accepted;
    const std::string name = row.at("case").get<std::string>();
    const auto run = platform::run_captured(
        {"/usr/bin/yt-dlp",
         {"--ignore-config", "--load-info-json", info.string(), "--simulate", "--print", "filename",
          "-P", folder.string(), "-o", row.at("template").get<std::string>()}});
    ASSERT_TRUE(run) << name << ": " << run.error().message();
    ASSERT_TRUE(run->status.success()) << name << ": " << run->err;
    std::string printed = run->out.substr(0, run->out.find('\n'));
    const auto named = std::filesystem::path(printed).lexically_normal();
    const auto inside = named.lexically_relative(folder);
    EXPECT_FALSE(inside.empty() || *inside.begin() == "..") << name << ": " << printed;
  }
  EXPECT_GT(accepted, 5u);
#endif
}

YtdlpSettings decode_ytdlp(const Json& record) {
  return fields::decode(record, ytdlp_settings_fields());
}

Json record_with(const Json& members) {
  Json record = {{"download_path", ""}, {"theme", "system"}};
  if (members.is_object()) record.update(members);
  return record;
}

TEST(YtdlpSettings, ChoicesOutsideTheListsAreRefusedOnSave) {
  const std::pair<Json, const char*> cases[] = {
      {{{"cookies", {{"source", "safari"}}}}, "Cookie 来源无效：应为 none、browser 或 file"},
      {{{"cookies", {{"source", "browser"}, {"browser", "opera"}}}},
       "不支持从浏览器 “opera” 读取 Cookie"},
      {{{"cookies", {{"source", "file"}, {"file", ""}}}}, "请选择 Cookie 文件"},
      {{{"sponsorblock", {{"mode", "skip"}}}}, "SponsorBlock 模式无效：应为 off、mark 或 remove"},
      {{{"sponsorblock", {{"mode", "mark"}, {"categories", {"sponsor", "ads"}}}}},
       "未知的 SponsorBlock 类别：ads"},
      {{{"sponsorblock", {{"mode", "remove"}, {"categories", Json::array()}}}},
       "请至少选择一个 SponsorBlock 类别"},
      {{{"proxy", "proxy:8080"}}, kProxyRefused},
      {{{"rate_limit", "fast"}}, kRateRefused},
      {{{"filename_template", "../%(title)s.%(ext)s"}}, kTemplateLeaves},
  };
  for (const auto& [members, refusal] : cases) {
    const auto checked = check_ytdlp_settings(record_with(members));
    ASSERT_FALSE(checked) << members.dump();
    EXPECT_EQ(checked.error().message(), refusal) << members.dump();
  }
  EXPECT_TRUE(check_ytdlp_settings(record_with({})));
  EXPECT_TRUE(check_ytdlp_settings(
      record_with({{"cookies", {{"source", "file"}, {"file", "/c"}}},
                   {"sponsorblock", {{"mode", "off"}, {"categories", Json::array()}}}})));
}

TEST(YtdlpSettings, MissingMembersAndUnknownChoicesReadAsTheDefaults) {
  EXPECT_EQ(decode_ytdlp(record_with({})), YtdlpSettings{});
  const auto read = decode_ytdlp(record_with(
      {{"cookies", {{"source", "elsewhere"}, {"browser", "netscape"}, {"profile", nullptr}}},
       {"sponsorblock", {{"mode", "mark"}, {"categories", {"ads", "intro"}}}},
       {"embed_metadata", nullptr}}));
  YtdlpSettings expected;
  expected.sponsorblock = {SponsorBlockMode::Mark, {"intro"}};
  EXPECT_EQ(read, expected);
}

TEST(YtdlpSettings, WrittenMembersReadBackTheSame) {
  YtdlpSettings settings;
  settings.cookies = {CookieSource::Browser, "edge", "Profile 2", "/c.txt"};
  settings.sponsorblock = {SponsorBlockMode::Remove, {"sponsor", "outro"}};
  settings.embed_metadata = false;
  settings.rate_limit = "750K";
  settings.proxy = "socks5://127.0.0.1:1080";
  settings.filename_template = "%(uploader)s/%(title)s.%(ext)s";
  Json record = record_with({});
  fields::encode_into(settings, ytdlp_settings_fields(), record);
  EXPECT_EQ(record["cookies"], (Json{{"source", "browser"},
                                     {"browser", "edge"},
                                     {"profile", "Profile 2"},
                                     {"file", "/c.txt"}}));
  EXPECT_EQ(record["sponsorblock"],
            (Json{{"mode", "remove"}, {"categories", {"sponsor", "outro"}}}));
  EXPECT_EQ(decode_ytdlp(record), settings);
}

TEST(YtdlpSettings, AProxysCredentials) {
  EXPECT_EQ(proxy_credentials("http://user:secret@p:8080"), "user:secret");
  EXPECT_EQ(proxy_credentials("socks5://a@b@p"), "a@b");
  EXPECT_EQ(proxy_credentials("http://p:8080"), "");
  EXPECT_EQ(proxy_credentials(""), "");
}

}  // namespace
}  // namespace vidlark::storage
