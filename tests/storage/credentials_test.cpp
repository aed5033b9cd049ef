// The proxy's password where no secret store answers, and the modes of the data folder's
// files. The test program makes its session bus one that is not there before anything asks
// for it, so nothing here can reach the keyring of the user who runs the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>

#include "downloader/run_access.hpp"
#include "storage/credentials.hpp"
#include "storage/store.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::storage {
namespace {

namespace fs = std::filesystem;
using vidlark::testing::read_text;
using vidlark::testing::TempProfile;
using vidlark::testing::write_text;

#ifndef _WIN32
class BareSession : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vidlark-no-bus", 1);
    ::unsetenv("DISPLAY");
  }
};
[[maybe_unused]] const auto* const kBareSession =
    ::testing::AddGlobalTestEnvironment(new BareSession);
#endif

constexpr const char* kPassword = "S3cretPassw0rd";
constexpr const char* kProxy = "http://alice:S3cretPassw0rd@127.0.0.1:3128";
constexpr const char* kProxyWithoutPassword = "http://alice@127.0.0.1:3128";

TEST(ProxyPassword, IsTakenOutOfTheAddressAndPutBack) {
  struct Case {
    const char* name;
    const char* proxy;
    const char* address;
    const char* password;
  };
  const Case cases[] = {
      {"user and password", kProxy, kProxyWithoutPassword, kPassword},
      {"an escaped at sign", "http://u:p%40ss@proxy:8080", "http://u@proxy:8080", "p%40ss"},
      {"an at sign in the user name", "socks5://a@b:pw@host", "socks5://a@b@host", "pw"},
      {"a colon in the password", "https://u:a:b@host", "https://u@host", "a:b"},
      {"no user name", "http://:pw@host", "http://@host", "pw"},
      {"a user name only", "http://alice@host:1", "http://alice@host:1", ""},
      {"an empty password", "http://alice:@host", "http://alice:@host", ""},
      {"no user", "http://127.0.0.1:7890", "http://127.0.0.1:7890", ""},
      {"an IPv6 host", "http://u:pw@[::1]:8080/", "http://u@[::1]:8080/", "pw"},
      {"no proxy", "", "", ""},
  };
  for (const auto& c : cases) {
    const auto [address, password] = split_proxy_password(c.proxy);
    EXPECT_EQ(address, c.address) << c.name;
    EXPECT_EQ(password, c.password) << c.name;
    EXPECT_EQ(join_proxy_password(address, password), c.proxy) << c.name;
  }
  // An address that already holds a password (edited by hand) is not given a second one.
  EXPECT_EQ(join_proxy_password("http://u:old@host", "new"), "http://u:old@host");
}

#ifndef _WIN32
// Every file the data folder holds, with its content.
std::vector<std::pair<fs::path, std::string>> data_files(const fs::path& folder) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.emplace_back(entry.path(), read_text(entry.path()));
  }
  return files;
}

void expect_no_password_on_disk(const TempProfile& profile) {
  const auto files = data_files(profile.data_dir());
  EXPECT_FALSE(files.empty());
  for (const auto& [path, content] : files)
    EXPECT_THAT(content, ::testing::Not(::testing::HasSubstr(kPassword))) << path;
}

Settings with_proxy(const char* proxy) {
  Settings settings = default_settings();
  settings.ytdlp.proxy = proxy;
  return settings;
}

TEST(WithoutSecretStore, ThePasswordIsKeptForThisRunOnlyAndNeverWritten) {
  TempProfile profile;
  ASSERT_TRUE(store_settings(with_proxy(kProxy)));
  ASSERT_TRUE(add_history_item({"1", "t", "", "u", "/d", Timestamp{}, "success", "mp4"}));
  expect_no_password_on_disk(profile);
  const auto file = parse_json(read_text(profile.data_dir() / "settings.json"));
  EXPECT_EQ(file->at("proxy"), kProxyWithoutPassword);
  EXPECT_THAT(file->at("proxy_password_key").get<std::string>(), ::testing::StartsWith("proxy-"));

  EXPECT_EQ(load_settings()->ytdlp.proxy, kProxy);
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::ThisRun);
  // Another setting saved by the page carries the same password: nothing changes on disk.
  const std::string before = read_text(profile.data_dir() / "settings.json");
  ASSERT_TRUE(update_settings([](Settings& s) { s.theme = "system"; }));
  EXPECT_EQ(read_text(profile.data_dir() / "settings.json"), before);

  // The next start finds the address without it, and the page says it is gone.
  detail::forget_this_runs_passwords();
  EXPECT_EQ(load_settings()->ytdlp.proxy, kProxyWithoutPassword);
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::Lost);

  ASSERT_TRUE(store_settings(with_proxy("http://127.0.0.1:3128")));
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::None);
  EXPECT_FALSE(
      parse_json(read_text(profile.data_dir() / "settings.json"))->contains("proxy_password_key"));
}

TEST(WithoutSecretStore, APasswordInAFileOfAnEarlierVersionLeavesTheFileOnFirstLoad) {
  TempProfile profile;
  write_text(
      profile.data_dir() / "settings.json",
      std::string(R"({"download_path": "/v", "theme": "dark", "proxy": ")") + kProxy + "\"}");
  const auto loaded = load_settings();
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->ytdlp.proxy, kProxy);
  EXPECT_EQ(loaded->theme, "dark");
  expect_no_password_on_disk(profile);
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::ThisRun);
}

// What the Settings page asks and gets: the proxy as typed, and where its password is.
TEST(WithoutSecretStore, ThePageGetsTheProxyAsTypedAndHearsWhereItsPasswordIs) {
  TempProfile profile;
  vidlark::testing::CommandHarness harness;
  EXPECT_EQ(*harness.invoke("get_proxy_password_keeping"), "none");
  const auto saved = harness.invoke(
      "save_settings",
      {{"settings", {{"download_path", "/v"}, {"theme", "dark"}, {"proxy", kProxy}}}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ((*harness.invoke("get_settings"))["proxy"], kProxy);
  EXPECT_EQ(*harness.invoke("get_proxy_password_keeping"), "this_run");
  expect_no_password_on_disk(profile);
  detail::forget_this_runs_passwords();
  EXPECT_EQ(*harness.invoke("get_proxy_password_keeping"), "lost");
}

struct Umask {
  explicit Umask(mode_t mask) : before(::umask(mask)) {}
  ~Umask() { ::umask(before); }
  mode_t before;
};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(DataFolder, IsTheUsersAloneAndSoIsEveryFileWrittenWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TempProfile profile;
    const Umask umask(mask);
    ASSERT_TRUE(store_settings(with_proxy(kProxy)));
    ASSERT_TRUE(add_history_item({"1", "t", "", "u", "/d", Timestamp{}, "success", "mp4"}));
    ASSERT_TRUE(update_data_file("jobs.json", schema::array_of(schema::string()),
                                 [](std::optional<Json>) { return Json::array(); }));
    // A file that cannot be read is moved aside; the copy keeps its content, not its mode.
    write_text(profile.data_dir() / "history.json", "{");
    fs::permissions(profile.data_dir() / "history.json", fs::perms(0644));
    ASSERT_TRUE(load_history());
    const auto cookies = profile.root() / "cookies.txt";
    write_text(cookies, "# Netscape HTTP Cookie File\n");
    YtdlpSettings access;
    access.cookies = {CookieSource::File, "firefox", "", cookies.string()};
    const auto run = downloader::RunAccess::prepare(access);
    ASSERT_TRUE(run) << run.error().message();

    EXPECT_EQ(mode_of(profile.data_dir()), 0700u);
    const auto files = data_files(profile.data_dir());
    EXPECT_GE(files.size(), 6u);  // settings and jobs, three locks, the history set aside
    for (const auto& [path, content] : files) EXPECT_EQ(mode_of(path), 0600u) << path;
    EXPECT_EQ(mode_of(run->cookies_copy()), 0600u);
  }
}

TEST(DataFolder, AFolderOfAnEarlierVersionOpenToOthersIsClosed) {
  TempProfile profile;
  fs::create_directories(profile.data_dir());
  fs::permissions(profile.data_dir(), fs::perms(0755));
  ASSERT_TRUE(get_app_dir());
  EXPECT_EQ(mode_of(profile.data_dir()), 0700u);
}
#endif

}  // namespace
}  // namespace vidlark::storage
