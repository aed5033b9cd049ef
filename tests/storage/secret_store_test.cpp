// The proxy's password in the system's secret store: on Linux a GNOME Keyring on a session
// bus of the test's own (tests/support/secret-service.sh), on Windows the Credential Manager.
#include "platform/secret_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "storage/store.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::storage {
namespace {

namespace fs = std::filesystem;
using vidlark::testing::read_text;
using vidlark::testing::TempProfile;
using vidlark::testing::write_text;

constexpr const char* kPassword = "S3cretPassw0rd";
constexpr const char* kProxy = "http://alice:S3cretPassw0rd@127.0.0.1:3128";
constexpr const char* kProxyWithoutPassword = "http://alice@127.0.0.1:3128";

std::optional<std::string> secret_under(const std::string& key) {
  auto found = platform::lookup_secret(key);
  EXPECT_TRUE(found) << found.error().message();
  return found ? *found : std::nullopt;
}

std::string stored_key(const TempProfile& profile) {
  const auto file = parse_json(read_text(profile.data_dir() / "settings.json"));
  EXPECT_EQ(file->at("proxy"), kProxyWithoutPassword);
  return file->value("proxy_password_key", "");
}

void expect_no_password_on_disk(const TempProfile& profile) {
  for (const auto& entry : fs::recursive_directory_iterator(profile.data_dir())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_THAT(read_text(entry.path()), ::testing::Not(::testing::HasSubstr(kPassword)))
        << entry.path();
  }
}

Settings with_proxy(const char* proxy) {
  Settings settings = default_settings();
  settings.ytdlp.proxy = proxy;
  return settings;
}

TEST(SecretStore, KeepsReplacesAndRemovesASecret) {
  const std::string key = "test-" + platform::random_uuid_v4();
  EXPECT_EQ(secret_under(key), std::nullopt);
  const auto stored = platform::store_secret(key, "Vidlark test", "密码 one");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(secret_under(key), "密码 one");
  ASSERT_TRUE(platform::store_secret(key, "Vidlark test", "two"));
  EXPECT_EQ(secret_under(key), "two");
  EXPECT_EQ(secret_under("test-" + platform::random_uuid_v4()), std::nullopt);
  ASSERT_TRUE(platform::delete_secret(key));
  EXPECT_EQ(secret_under(key), std::nullopt);
  EXPECT_TRUE(platform::delete_secret(key));
}

TEST(SecretStore, TheProxyPasswordLivesInTheStoreAndInNoFile) {
  TempProfile profile;
  ASSERT_TRUE(store_settings(with_proxy(kProxy)));
  expect_no_password_on_disk(profile);
  const std::string key = stored_key(profile);
  EXPECT_EQ(secret_under(key), kPassword);
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::SecretStore);

  // A new start reads it back from the store.
  detail::forget_this_runs_passwords();
  EXPECT_EQ(load_settings()->ytdlp.proxy, kProxy);
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::SecretStore);

  // A new password gets an entry of its own, and the old one goes.
  ASSERT_TRUE(store_settings(with_proxy("http://alice:Other@127.0.0.1:3128")));
  const std::string changed = stored_key(profile);
  EXPECT_NE(changed, key);
  EXPECT_EQ(secret_under(key), std::nullopt);
  EXPECT_EQ(secret_under(changed), "Other");

  // Without a password nothing is kept.
  ASSERT_TRUE(store_settings(with_proxy(kProxyWithoutPassword)));
  EXPECT_EQ(stored_key(profile), "");
  EXPECT_EQ(secret_under(changed), std::nullopt);
  EXPECT_EQ(proxy_password_keeping(), PasswordKeeping::None);
}

TEST(SecretStore, APasswordInAFileOfAnEarlierVersionMovesToTheStore) {
  TempProfile profile;
  write_text(
      profile.data_dir() / "settings.json",
      std::string(R"({"download_path": "/v", "theme": "dark", "proxy": ")") + kProxy + "\"}");
  EXPECT_EQ(load_settings()->ytdlp.proxy, kProxy);
  expect_no_password_on_disk(profile);
  const std::string key = stored_key(profile);
  EXPECT_EQ(secret_under(key), kPassword);
  detail::forget_this_runs_passwords();
  EXPECT_EQ(load_settings()->ytdlp.proxy, kProxy);
  // Leaves the store as it found it (under Wine the store outlives the test).
  ASSERT_TRUE(store_settings(default_settings()));
  EXPECT_EQ(secret_under(key), std::nullopt);
}

}  // namespace
}  // namespace vidlark::storage
