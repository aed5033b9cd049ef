// Followed feeds at scale, with Debian's yt-dlp against a local 10,000-entry RSS feed: the
// first check against yt-dlp's own flat listing, a later check that finds nothing new, and
// 100 subscriptions due at once with the most listings that ever ran together.

#include <atomic>
#include <cstdio>
#include <thread>

#include "bench_support.hpp"
#include "downloader/subscription_checker.hpp"
#include "real_tools.hpp"
#include "support/https_server.hpp"
#include "support/temp_profile.hpp"

using namespace vidlark;
namespace fs = std::filesystem;

namespace {

std::string feed_of(const std::string& origin, int count) {
  std::string items;
  for (int i = count; i >= 1; --i) {
    const std::string clip = origin + "/media/clip.mp4?n=" + std::to_string(i);
    items += "<item><title>片段 " + std::to_string(i) + "</title><link>" + clip +
             "</link><enclosure url=\"" + clip + "\" type=\"video/mp4\" length=\"1\"/><guid>" +
             std::to_string(i) + "</guid></item>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" +
         std::to_string(count) + " 个片段</title><link>" + origin +
         "/</link><description>clips</description>\n" + items + "</channel></rss>";
}

downloader::Subscription following(const std::string& id, const std::string& url) {
  downloader::Subscription s;
  s.id = id;
  s.url = url;
  s.options = {false, "best", "/tmp", "mp4"};
  s.interval = downloader::CheckInterval::Hourly;
  s.first_check_marks_seen = true;
  s.added_at = Timestamp::now();
  return s;
}

}  // namespace

int main() {
  testing::TempProfile profile;
  testing::install_system_tools(profile);
  testing::TestServer server(testing::TestServer::Scheme::Http);
  std::string big, small;
  server.routes().Get("/big.xml", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(big, "application/rss+xml; charset=utf-8");
  });
  server.routes().Get("/small.xml", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(small, "application/rss+xml; charset=utf-8");
  });
  server.start();
  big = feed_of(server.origin(), 10'000);
  small = feed_of(server.origin(), 20);
  const std::string big_url = server.origin() + "/big.xml";

  bench::DroppingSink sink;
  downloader::SubscriptionChecker checker(sink, {});

  // yt-dlp's own flat listing, its output thrown away, against the first check (which also
  // stores the 10,000 entries it has seen).
  const std::vector<std::string> direct = {"-c",
                                           "exec \"$0\" \"$@\" > /dev/null 2>&1",
                                           (profile.bin_dir() / "yt-dlp").string(),
                                           "--dump-single-json",
                                           "--flat-playlist",
                                           "--no-warnings",
                                           big_url};
  bool ok = true;
  const auto timings =
      bench::alternate(3, {[&] {
                             ok = ok && platform::run_captured({"/bin/sh", direct}).has_value();
                           },
                           [&] {
                             ok = ok && downloader::update_subscriptions([&](auto& list) {
                                          list = {following("big", big_url)};
                                        }).has_value();
                             auto checked = checker.check("big");
                             ok = ok && checked && checked->seen.size() == 10'000;
                           }});
  std::printf(
      "first check of 10,000 entries: yt-dlp alone %.2f s, first check %.2f s, ratio %.2f\n",
      timings[0].best(), timings[1].best(), timings[1].best() / timings[0].best());

  const auto again = bench::alternate(3, {[&] {
                                        auto checked = checker.check("big");
                                        ok = ok && checked && checked->last_found == 0;
                                      }});
  std::printf("a later check with nothing new: %.2f s (best of 3, bound 2 s)\n", again[0].best());

  // 100 subscriptions overdue together through the background checks, each listing counted.
  std::atomic<int> running = 0, most = 0, listed = 0;
  downloader::SubscriptionChecker::Hooks counting{};
  counting.list = [&](const downloader::Subscription& s, std::optional<int> newest) {
    const int now = ++running;
    for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
    }
    auto result = downloader::list_feed(s, newest, {});
    --running;
    ++listed;
    return result;
  };
  ok = ok && downloader::update_subscriptions([&](auto& list) {
               list.clear();
               for (int i = 0; i < 100; ++i)
                 list.push_back(following("s" + std::to_string(i), server.origin() + "/small.xml"));
             }).has_value();
  const double all = bench::seconds_of([&] {
    downloader::SubscriptionChecker background(sink, counting);
    background.start_background();
    while (listed < 100) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  std::printf(
      "100 subscriptions due at once: all checked in %.1f s, at most %d listings at a time\n", all,
      most.load());
  if (!ok) std::printf("a check failed\n");
  return ok ? 0 : 1;
}
