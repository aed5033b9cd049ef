// A followed feed through the checker, with a stand-in listing: what is new, what is queued,
// how a failure is kept, and how many listings run at once.

#include "downloader/subscription_checker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "storage/download_archive.hpp"
#include "storage/store.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

using ::testing::ElementsAre;

VideoMetadata entry(const std::string& id) {
  VideoMetadata video;
  video.id = id;
  video.title = "视频 " + id;
  video.url = "https://v.example/" + id;
  video.extractor = "Example";
  return video;
}

Subscription following(const std::string& id, bool from_now_on) {
  Subscription s;
  s.id = id;
  s.url = "https://v.example/feed";
  s.options = {false, "best", "/videos", "mp4"};
  s.first_check_marks_seen = from_now_on;
  s.added_at = Timestamp::now();
  return s;
}

void store(const std::vector<Subscription>& list) {
  ASSERT_TRUE(update_subscriptions([&](std::vector<Subscription>& stored) { stored = list; }));
}

class Checker : public ::testing::Test {
 protected:
  // Newest first, as feeds list them.
  std::vector<VideoMetadata> feed;
  Result<PlaylistMetadata> next_answer = PlaylistMetadata{};
  std::vector<std::string> queued;
  std::vector<std::pair<std::string, int>> announced;
  std::vector<std::optional<int>> bounds;
  testing::TempProfile profile;
  testing::RecordingEvents events;

  SubscriptionChecker::Hooks hooks() {
    return {
        .list = [this](const Subscription&, std::optional<int> newest) -> Result<PlaylistMetadata> {
          bounds.push_back(newest);
          if (!next_answer) return next_answer;
          return PlaylistMetadata{"feed", "频道标题", feed};
        },
        .enqueue = [this](const Subscription&,
                          const VideoMetadata& video) { queued.push_back(video.id); },
        .queued_urls = [] { return std::set<std::string>{"https://v.example/waiting"}; },
        .announce = [this](const Subscription& s,
                           int count) { announced.emplace_back(s.name, count); },
        .settings = {}};
  }
};

TEST_F(Checker, FromNowOnQueuesNothingUntilTheFeedGrowsThenOnlyWhatIsNew) {
  store({following("s", true)});
  SubscriptionChecker checker(events, hooks());
  feed = {entry("2"), entry("1")};
  auto first = checker.check("s");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(queued.empty());
  EXPECT_EQ(first->seen, (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(first->name, "频道标题") << "an unnamed subscription takes the feed's title";
  EXPECT_FALSE(first->first_check_marks_seen);

  feed.insert(feed.begin(), {entry("4"), entry("3")});
  auto second = checker.check("s");
  ASSERT_TRUE(second);
  EXPECT_THAT(queued, ElementsAre("4", "3"));
  EXPECT_EQ(second->last_found, 2);
  EXPECT_EQ(second->total_found, 2);
  EXPECT_THAT(announced, ElementsAre(std::pair<std::string, int>{"频道标题", 2}));

  ASSERT_TRUE(checker.check("s"));
  EXPECT_EQ(queued.size(), 2u) << "nothing new, nothing queued";
  EXPECT_EQ(announced.size(), 1u) << "a check that found nothing says nothing";
  // Only the first check lists everything.
  EXPECT_THAT(bounds, ElementsAre(std::nullopt, kNewestEntries, kNewestEntries));
}

TEST_F(Checker, EverythingQueuesAllButWhatWasDownloadedOrIsQueuedAlready) {
  store({following("s", false)});
  ASSERT_TRUE(storage::record_download("example 2", Timestamp::now()));
  VideoMetadata waiting = entry("w");
  waiting.url = "https://v.example/waiting";
  VideoMetadata no_address = entry("x");
  no_address.url = "file:///etc/passwd";
  feed = {entry("3"), waiting, entry("2"), no_address, entry("1")};
  SubscriptionChecker checker(events, hooks());
  auto checked = checker.check("s");
  ASSERT_TRUE(checked);
  EXPECT_THAT(queued, ElementsAre("3", "1"));
  EXPECT_EQ(checked->seen.size(), 5u) << "all of them are seen, queued or not";
}

TEST_F(Checker, AFailureIsKeptInWordsAndATooManyRequestsRefusalApart) {
  store({following("s", false)});
  SubscriptionChecker checker(events, hooks());
  next_answer = fail("ERROR: Unable to download webpage: HTTP Error 429: Too Many Requests");
  auto limited = checker.check("s");
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->last_outcome, CheckOutcome::RateLimited);
  EXPECT_EQ(limited->last_error,
            "ERROR: Unable to download webpage: HTTP Error 429: Too Many Requests");
  EXPECT_EQ(limited->last_error_code, "");
  next_answer =
      std::unexpected(Error("ERROR: Unable to download webpage: HTTP Error 404: Not Found",
                            "ytdlp.not_found", {{"status", "404"}}));
  auto failed = checker.check("s");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->last_outcome, CheckOutcome::Failed);
  EXPECT_EQ(failed->failures_in_row, 2);
  EXPECT_EQ(failed->last_error_code, "ytdlp.not_found");
  EXPECT_EQ(failed->last_error_params, (ErrorParams{{"status", "404"}}));
  next_answer = PlaylistMetadata{};
  feed = {entry("1")};
  auto recovered = checker.check("s");
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->last_outcome, CheckOutcome::Found);
  EXPECT_EQ(recovered->failures_in_row, 0);
  EXPECT_EQ(recovered->last_error, "");
  EXPECT_EQ(recovered->last_error_code, "");
  EXPECT_TRUE(recovered->last_error_params.empty());
  EXPECT_FALSE(checker.check("gone"));
}

TEST_F(Checker, NeverMoreThanTwoListingsAtOnce) {
  std::vector<Subscription> list;
  for (int i = 0; i < 6; ++i) list.push_back(following("s" + std::to_string(i), true));
  store(list);
  std::atomic<int> running = 0, most = 0;
  auto counting = hooks();
  counting.list = [&](const Subscription&, std::optional<int>) -> Result<PlaylistMetadata> {
    const int now = ++running;
    for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --running;
    return PlaylistMetadata{"feed", "t", {entry("1")}};
  };
  SubscriptionChecker checker(events, counting);
  std::vector<std::future<bool>> checks;
  for (const auto& s : list)
    checks.push_back(
        std::async(std::launch::async, [&, id = s.id] { return bool(checker.check(id)); }));
  for (auto& c : checks) EXPECT_TRUE(c.get());
  EXPECT_EQ(most, 2);
}

// A check asked for while one of the same subscription runs (by hand during a background
// one) waits for it and finds its entries seen.
TEST_F(Checker, TwoChecksOfOneSubscriptionQueueEachEntryOnce) {
  store({following("s", false)});
  std::atomic<int> listings = 0;
  auto slow = hooks();
  slow.list = [&](const Subscription&, std::optional<int>) -> Result<PlaylistMetadata> {
    ++listings;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return PlaylistMetadata{"feed", "t", {entry("2"), entry("1")}};
  };
  SubscriptionChecker checker(events, slow);
  auto first = std::async(std::launch::async, [&] { return bool(checker.check("s")); });
  auto second = std::async(std::launch::async, [&] { return bool(checker.check("s")); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(listings, 2);
  EXPECT_THAT(queued, ElementsAre("2", "1"));
}

TEST_F(Checker, AnUnreadableListIsMovedAsideAndReadsEmpty) {
  ASSERT_TRUE(storage::get_app_dir());
  testing::write_text(profile.data_dir() / kSubscriptionsFile, "[{\"id\": 1}");
  const size_t before = storage::set_aside_files().size();
  auto list = load_subscriptions();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  ASSERT_EQ(storage::set_aside_files().size(), before + 1);
  EXPECT_EQ(storage::set_aside_files().back().file, kSubscriptionsFile);
  EXPECT_EQ(testing::read_text(storage::set_aside_files().back().moved_to), "[{\"id\": 1}");
}

// subscriptions.json keeps each member's form and order, and reads back to the same list.
TEST_F(Checker, TheListIsStoredInItsOwnFormAndReadsBackWhole) {
  Subscription s;
  s.id = "s1";
  s.url = "http://127.0.0.1:9/feed.xml";
  s.name = "频道";
  s.options = {true, "best", "/d", "mp3"};
  s.interval = CheckInterval::Every6Hours;
  s.filters.title_contains = "预告";
  s.filters.min_seconds = 60;
  s.filters.skip_live = true;
  s.first_check_marks_seen = true;
  s.added_at = *parse_rfc3339("2026-12-01T08:00:00Z");
  s.last_check = parse_rfc3339("2026-12-02T08:00:00.500Z");
  s.last_outcome = CheckOutcome::RateLimited;
  s.failures_in_row = 2;
  s.last_error = "HTTP Error 429";
  s.last_found = 1;
  s.total_found = 3;
  s.seen = {"b", "a"};
  ASSERT_TRUE(update_subscriptions([&](std::vector<Subscription>& list) { list.push_back(s); }));
  const auto stored = parse_json(testing::read_text(profile.data_dir() / kSubscriptionsFile));
  ASSERT_TRUE(stored);
  EXPECT_EQ(write_compact_json(*stored),
            R"([{"id":"s1","url":"http://127.0.0.1:9/feed.xml","name":"频道",)"
            R"("options":{"is_audio_only":true,"quality":"best","output_path":"/d",)"
            R"("output_format":"mp3"},"interval":"every_6_hours",)"
            R"("filters":{"title_contains":"预告","title_excludes":"","min_seconds":60,)"
            R"("max_seconds":null,"published_after":"","skip_live":true},"paused":false,)"
            R"("first_check_marks_seen":true,"added_at":"2026-12-01T08:00:00Z",)"
            R"("last_check":"2026-12-02T08:00:00.500Z","last_outcome":"rate_limited",)"
            R"("failures_in_row":2,"last_error":"HTTP Error 429","last_found":1,)"
            R"("total_found":3,"seen":["b","a"]}])");
  const auto loaded = load_subscriptions();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, std::vector{s});
}

// A file with only the members every version wrote reads with the defaults of the others,
// and an interval this version does not know reads as daily.
TEST_F(Checker, AShortOrNewerEntryReadsWithDefaults) {
  ASSERT_TRUE(storage::get_app_dir());
  testing::write_text(
      profile.data_dir() / kSubscriptionsFile,
      R"([{"id":"s","url":"u","name":"","options":{"is_audio_only":false,"quality":"best",)"
      R"("output_path":"/d","output_format":"mp4"},"interval":"weekly",)"
      R"("added_at":"2026-12-01T08:00:00Z","last_outcome":"later"}])");
  const auto loaded = load_subscriptions();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1U);
  const Subscription& s = loaded->front();
  EXPECT_EQ(s.interval, CheckInterval::Daily);
  EXPECT_EQ(s.last_outcome, CheckOutcome::None);
  EXPECT_EQ(s.filters, EntryFilters{});
  EXPECT_FALSE(s.last_check);
  EXPECT_TRUE(s.seen.empty());
}

TEST(UnseenEntries, ThoseBeforeTheFirstSeenOne) {
  const auto ids = [](const std::vector<VideoMetadata>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(entry_key(e));
    return out;
  };
  VideoMetadata by_address;
  by_address.url = "https://v.example/a";
  const VideoMetadata nameless;
  const std::vector<VideoMetadata> listed = {entry("5"), nameless,   by_address, entry("5"),
                                             entry("4"), entry("3"), entry("2")};
  EXPECT_EQ(ids(unseen_entries(listed, {"3"})),
            (std::vector<std::string>{"5", "https://v.example/a", "4"}));
  EXPECT_EQ(ids(unseen_entries(listed, {"5"})), std::vector<std::string>{});
  EXPECT_EQ(ids(unseen_entries(listed, {})),
            (std::vector<std::string>{"5", "https://v.example/a", "4", "3", "2"}));
}

TEST(ListingArguments, BoundedFlatListingWithTheFiltersAndTheAddressLast) {
  EntryFilters filters;
  filters.skip_live = true;
  EXPECT_THAT(listing_arguments("/q", "https://v.example/feed", 50, filters, {"--proxy", "p"}),
              ElementsAre("--js-runtimes", "quickjs:/q", "--dump-single-json", "--flat-playlist",
                          "--no-warnings", "--playlist-end", "50", "--match-filters", "!is_live",
                          "--proxy", "p", "--", "https://v.example/feed"));
  EXPECT_THAT(listing_arguments("/q", "https://v.example/feed", std::nullopt, {}),
              ElementsAre("--js-runtimes", "quickjs:/q", "--dump-single-json", "--flat-playlist",
                          "--no-warnings", "--", "https://v.example/feed"));
}

}  // namespace
}  // namespace vidlark::downloader
