// fetch_metadata on large flat playlists: the time beyond the fake yt-dlp's own run, and
// its ratio to parsing the same document with nlohmann alone.

#include <cstdio>

#include "bench_support.hpp"
#include "downloader/metadata.hpp"
#include "fake_ytdlp.hpp"
#include "platform/process.hpp"
#include "support/temp_profile.hpp"

using namespace vidlark;

namespace {

// Shaped like a flat-playlist document: every entry a "url" record with its thumbnails.
std::string flat_playlist(int entries) {
  Json list = Json::array();
  for (int i = 0; i < entries; ++i) {
    const std::string id = "vid" + std::to_string(i);
    Json thumbnails = Json::array();
    for (int size : {94, 110, 138, 188}) {
      thumbnails.push_back(
          {{"url", "https://img.example.invalid/vi/" + id + "/hq" + std::to_string(size) + ".jpg"},
           {"height", size},
           {"width", size * 16 / 9}});
    }
    list.push_back({{"_type", "url"},
                    {"ie_key", "Generic"},
                    {"id", id},
                    {"url", "https://video.example.invalid/watch?v=" + id},
                    {"title", "Entry number " + std::to_string(i) + " – 标题"},
                    {"description", nullptr},
                    {"duration", 60 + i % 3000},
                    {"channel_id", "UC" + std::to_string(i % 97)},
                    {"channel", "Channel " + std::to_string(i % 97)},
                    {"uploader", "Uploader " + std::to_string(i % 97)},
                    {"thumbnails", thumbnails},
                    {"view_count", i * 37},
                    {"live_status", nullptr}});
  }
  Json doc = {{"_type", "playlist"}, {"id", "PLbench"}, {"title", "Bench"}, {"entries", list}};
  return write_compact_json(doc);
}

struct NullSink : EventSink {
  void emit(std::string_view, const Json&) override {}
};

}  // namespace

int main() {
  for (int entries : {10'000, 100'000}) {
    testing::TempProfile profile;
    const std::string document = flat_playlist(entries);
    testing::install_replaying_ytdlp(profile, document);
    const auto fake = profile.bin_dir() / "yt-dlp";

    NullSink sink;
    size_t answered = 0, parsed = 0;
    const auto timings = bench::alternate(
        5, {[&] {
              auto result = downloader::fetch_metadata(sink, "https://v/list", false);
              answered = std::get<downloader::PlaylistMetadata>(*result).entries.size();
            },
            [&] {
              (void)platform::run_captured({fake, {"x"}});
            },
            [&] { parsed = nlohmann::json::parse(document)["entries"].size(); },
            [&] { parsed = Json::parse(document)["entries"].size(); },
            [&] { (void)first_bracket_deeper_than(document); }});
    const double fetch = timings[0].best(), fake_alone = timings[1].best();
    const double parse = timings[2].best(), parse_ordered = timings[3].best();
    const double depth_scan = timings[4].best();

    const double beyond = fetch - fake_alone;
    std::printf("metadata: %d entries, %.1f MiB document, %zu answered, %zu parsed; best of 5\n",
                entries, static_cast<double>(document.size()) / 1048576.0, answered, parsed);
    std::printf("  fetch_metadata %.3f s, fake alone %.3f s, beyond the fake %.3f s\n", fetch,
                fake_alone, beyond);
    std::printf("  nlohmann::json parse alone %.3f s; ratio beyond / parse: %.2f\n", parse,
                beyond / parse);
    std::printf("  nlohmann::ordered_json parse alone %.3f s; ratio beyond / parse: %.2f\n",
                parse_ordered, beyond / parse_ordered);
    std::printf("  nesting pre-scan %.4f s; ratio pre-scan / beyond the fake: %.3f\n", depth_scan,
                depth_scan / beyond);
  }
}
