// The download queue through its commands, with stand-in yt-dlp processes that announce
// their files, grow part files and wait at gates the test opens. "{out}" in a stand-in's
// step is its job's work folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "commands/downloads.hpp"
#include "downloader/events.hpp"
#include "downloader/job_store.hpp"
#include "fake_ytdlp.hpp"
#include "platform/file_lock.hpp"
#include "platform/process.hpp"
#include "storage/download_archive.hpp"
#include "storage/store.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#ifndef _WIN32
#include "support/login_manager.hpp"
#endif
#include "support/waits.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

bool has_status(const testing::RecordedEvent& event, const std::string& id, const char* status) {
  return event.name == kDownloadProgressEvent && event.payload["id"] == id &&
         event.payload["status"] == status;
}

// "a.mp4" + ".part", also for names the system's narrow encoding cannot spell.
fs::path suffixed(fs::path file, std::string_view suffix) {
  file += suffix;
  return file;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(testing::read_text(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Job n downloads https://v/n into `folder`.
Json start_args(int n, const fs::path& folder) {
  return {
      {"url", "https://v/" + std::to_string(n)},
      {"options",
       {{"is_audio_only", false},
        {"quality", "best"},
        {"output_path", path_to_utf8(folder)},
        {"output_format", "original"}}},
      {"metadata", {{"id", "v"}, {"title", "第 " + std::to_string(n) + " 个"}, {"thumbnail", ""}}}};
}

class Queue : public ::testing::Test {
 protected:
  testing::TempProfile profile;
  Config config = [] {
    Config test;
    test.login_manager_bus = "unix:path=/nonexistent/vidlark-test-bus";  // never the system's
    return test;
  }();
  testing::RecordingEvents events;
  testing::RecordingWindows windows;
  TaskRunner tasks;
  std::unique_ptr<commands::AppContext> context =
      std::make_unique<commands::AppContext>(config, events, tasks, windows);

  fs::path folder() const { return profile.root() / "videos"; }
  fs::path gate() const { return profile.root() / "gate"; }
  fs::path notes() const { return profile.root() / "notes"; }

  void SetUp() override { fs::create_directories(folder()); }

  // Answers as soon as the command does; the jobs it started go on.
  commands::Answer call(std::string_view command, Json args = Json::object()) {
    std::promise<commands::Answer> answered;
    auto future = answered.get_future();
    EXPECT_TRUE(commands::dispatch(*context, command, std::move(args),
                                   [&](commands::Answer a) { answered.set_value(std::move(a)); }));
    return future.get();
  }

  std::string start(int n) {
    auto answer = call("start_download", start_args(n, folder()));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? answer->get<std::string>() : "";
  }

  void wait_status(const std::string& id, const char* status) {
    ASSERT_TRUE(events.wait_for([&](const auto& e) { return has_status(e, id, status); }))
        << id << " never reported " << status;
  }

  void set_limit(int limit) {
    auto settings = storage::default_settings();
    settings.max_concurrent_downloads = limit;
    ASSERT_TRUE(storage::store_settings(settings));
  }

  std::vector<storage::HistoryItem> history() {
    auto items = storage::load_history();
    EXPECT_TRUE(items) << items.error().message();
    return items ? *items : std::vector<storage::HistoryItem>{};
  }

  std::vector<std::string> log_lines(const std::string& id) {
    std::vector<std::string> lines;
    for (const auto& e : events.events()) {
      if (e.name == kDownloadLogEvent && e.payload["id"] == id)
        lines.push_back(e.payload["message"]);
    }
    return lines;
  }

  std::vector<JobRecord> stored_jobs() {
    auto jobs = load_jobs();
    EXPECT_TRUE(jobs) << jobs.error().message();
    return jobs ? *jobs : std::vector<JobRecord>{};
  }

  fs::path work(const std::string& id) const { return folder() / (".vidlark-" + id); }

  void save_settings(const storage::Settings& settings) {
    auto saved = call("save_settings", {{"settings", storage::to_json(settings)}});
    ASSERT_TRUE(saved) << saved.error();
  }

  // The stand-in's own number, from its "pid N" line.
  long ytdlp_pid(const std::string& id) {
    for (const auto& line : log_lines(id)) {
      if (line.starts_with("pid ")) return std::stol(line.substr(4));
    }
    return -1;
  }
};

TEST_F(Queue, CancelEndsTheWholeProcessTreeAndRemovesOnlyItsOwnPieces) {
  const auto helper_pid = profile.root() / "helper";
  // The user's own files that look like pieces of the download, and a finished one.
  const fs::path video = folder() / path_from_utf8("片.mp4");
  const std::vector<fs::path> users = {suffixed(video, ".ytdl"),
                                       suffixed(video, ".part-Frag-notes.txt"),
                                       suffixed(video, ".part"), folder() / "done.mp4"};
  for (const auto& file : users) testing::write_text(file, "mine");
  testing::install_fake_ytdlp(
      profile, {"pid", "out", "[download] Destination: {out}/片.mp4\n", "append",
                "{out}/片.mp4.part", "partial", "append", "{out}/片.mp4.part-Frag1", "x", "helper",
                "600000", path_to_utf8(helper_pid), "out", "[download]  10.0% of 1.00MiB\n",
                "wait-for", path_to_utf8(gate())});
  const std::string id = start(1);
  ASSERT_TRUE(events.wait_for([&](const auto& e) {
    return has_status(e, id, "downloading") && e.payload["progress"] == 10.0;
  }));
  const long ytdlp = ytdlp_pid(id);
  const long helper = std::stol(testing::read_text(helper_pid));
  ASSERT_TRUE(fs::exists(work(id) / path_from_utf8("片.mp4.part")));

  ASSERT_TRUE(call("cancel_download", {{"id", id}}));
  wait_status(id, "cancelled");
  tasks.drain();
  EXPECT_TRUE(testing::process_ends_soon(ytdlp));
  EXPECT_TRUE(testing::process_ends_soon(helper));
  EXPECT_FALSE(fs::exists(work(id)));
  for (const auto& file : users) EXPECT_EQ(testing::read_text(file), "mine") << file;
  EXPECT_THAT(log_lines(id),
              ::testing::Contains("已删除未完成的文件：" +
                                  path_to_utf8(work(id) / path_from_utf8("片.mp4.part"))));

  const auto items = history();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, id);
  EXPECT_EQ(items[0].status, "cancelled");
  EXPECT_EQ(items[0].title, "第 1 个");
  EXPECT_TRUE(stored_jobs().empty());
  EXPECT_TRUE(call("list_jobs")->empty());
  // An ended job, and one that never was, cannot be cancelled again.
  for (const std::string& gone : {id, std::string("no-such-job")}) {
    auto again = call("cancel_download", {{"id", gone}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "找不到该下载任务，它可能已经结束");
  }
  EXPECT_EQ(history().size(), 1u);
  EXPECT_TRUE(windows.calls().empty());  // the user cancelled it: nothing to notify
}

// What names a video in the download archive comes with its metadata; only a download that
// ended well enters it.
TEST_F(Queue, AFinishedDownloadEntersTheArchiveAndAFailedOneDoesNot) {
  const auto start_video = [&](int n, const char* id) {
    Json args = start_args(n, folder());
    args["metadata"]["id"] = id;
    args["metadata"]["extractor"] = "Generic";
    auto answer = call("start_download", args);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? answer->get<std::string>() : "";
  };
  testing::install_fake_ytdlp(profile, {"exit", "0"});
  const std::string done = start_video(1, "one");
  wait_status(done, "finished");
  testing::install_fake_ytdlp(profile, {"err", "ERROR: gone\n", "exit", "1"});
  const std::string failed = start_video(2, "two");
  wait_status(failed, "error");
  tasks.drain();
  EXPECT_EQ(storage::archive_keys(), std::vector<std::string>{"generic one"});
}

// A name outside the system's code page, as yt-dlp prints it: the part file is still found.
TEST_F(Queue, AFailureRemovesThePartFileAndSaysSo) {
  testing::install_fake_ytdlp(profile,
                              {"out", "[download] Destination: {out}/视频 第一集.mp4\n", "append",
                               "{out}/视频 第一集.mp4.part", "half", "err",
                               "ERROR: [Errno 28] No space left on device\n", "exit", "1"});
  const std::string id = start(1);
  wait_status(id, "error");
  tasks.drain();
  EXPECT_FALSE(fs::exists(work(id)));
  EXPECT_THAT(log_lines(id),
              ::testing::Contains("已删除未完成的文件：" +
                                  path_to_utf8(work(id) / path_from_utf8("视频 第一集.mp4.part"))));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "failed");
  EXPECT_THAT(windows.calls(), ElementsAre("notify notifications.downloadFailed title=第 1 个"));
}

// yt-dlp renames a clip that FFmpeg cut from nothing and fails only in the step after.
TEST_F(Queue, AFailedClipLeavesNoFile) {
  testing::install_fake_ytdlp(
      profile,
      {"out", "[download] Destination: {out}/clip.mp4\n", "append", "{out}/clip.mp4", "262 bytes",
       "out", "[Merger] Merging formats into \"{out}/clip.mkv\"\n", "append", "{out}/clip.mkv",
       "merged", "err", "ERROR: Postprocessing: Conversion failed!\n", "exit", "1"});
  Json clip_args = start_args(1, folder());
  clip_args["options"]["section"] = {{"start", "1:30"}, {"end", nullptr}};
  auto answer = call("start_download", clip_args);
  ASSERT_TRUE(answer) << answer.error();
  const std::string clip_id = answer->get<std::string>();
  wait_status(clip_id, "error");
  tasks.drain();
  EXPECT_FALSE(fs::exists(work(clip_id)));
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_THAT(log_lines(clip_id), ::testing::Contains("已删除未完成的文件：" +
                                                      path_to_utf8(work(clip_id) / "clip.mp4")));
}

// A jobs.json written by hand, or by a version that let such a time through, is read like
// the page's arguments: the job ends with the refusal, and nothing reaches yt-dlp.
TEST_F(Queue, AStoredClipTimeTooLongForANumberEndsTheResumedJobWithItsRefusal) {
  testing::install_fake_ytdlp(profile, {"exit", "0"});
  const std::string time = std::string(400, '9') + ":00";
  DownloadOptions options{false, "best", path_to_utf8(folder()), "original"};
  options.section = ClipSection{time, {}};
  ASSERT_TRUE(save_job(
      {"stored-1", "https://v/1", options, {"v", "t", "", {}, {}, {}}, JobState::Paused, {}}));
  ASSERT_TRUE(call("resume_download", {{"id", "stored-1"}}));
  wait_status("stored-1", "error");
  tasks.drain();
  EXPECT_THAT(log_lines("stored-1"),
              ElementsAre("下载未能开始：片段时间 “" + time + "” 过长：最多 999:59:59"));
  EXPECT_FALSE(fs::exists(profile.root() / "ytdlp-args"));
}

TEST_F(Queue, PauseKeepsThePartFileAndResumeRunsTheSameCommandOnIt) {
  // The stand-in grows the file itself, so what the second run found shows in the end.
  testing::install_fake_ytdlp(
      profile, {"out", "[download] Destination: {out}/v.mp4\n", "append", "{out}/v.mp4", "chunk;",
                "out", "[download]  50.0% of 2.00MiB\n", "wait-for", path_to_utf8(gate()), "out",
                "[download] 100% of 2.00MiB\n"});
  const std::string id = start(1);
  const fs::path video = work(id) / "v.mp4";
  ASSERT_TRUE(events.wait_for([&](const auto& e) {
    return has_status(e, id, "downloading") && e.payload["progress"] == 50.0;
  }));
  const auto first_run = testing::recorded_ytdlp_args(profile);

  ASSERT_TRUE(call("pause_download", {{"id", id}}));
  wait_status(id, "paused");
  EXPECT_EQ(testing::read_text(video), "chunk;");
  EXPECT_TRUE(history().empty());
  ASSERT_EQ(stored_jobs().size(), 1u);
  EXPECT_EQ(stored_jobs()[0].state, JobState::Paused);
  EXPECT_EQ(stored_jobs()[0].files.downloads, std::vector{path_to_utf8(work(id)) + "/v.mp4"});
  EXPECT_EQ(stored_jobs()[0].progress, 50.0);
  auto listed = call("list_jobs");
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ((*listed)[0]["state"], "paused");
  // The paused row keeps its bar where it was.
  const auto paused = events.events().back();
  EXPECT_EQ(paused.payload["progress"], 50.0);

  testing::write_text(gate(), "");
  ASSERT_TRUE(call("resume_download", {{"id", id}}));
  wait_status(id, "finished");
  tasks.drain();
  EXPECT_EQ(testing::read_text(folder() / "v.mp4"), "chunk;chunk;");
  EXPECT_FALSE(fs::exists(work(id)));
  EXPECT_EQ(testing::recorded_ytdlp_args(profile), first_run);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "success");
  EXPECT_TRUE(stored_jobs().empty());
  EXPECT_THAT(windows.calls(), ElementsAre("notify notifications.downloadFinished title=第 1 个"));
}

// What an interrupted row shows, and where its bar starts again: how far the job had got when
// the application ended.
TEST_F(Queue, AJobKeptForTheNextStartKeepsHowFarItGot) {
  testing::install_fake_ytdlp(profile, {"out", "[download]  50.0% of 2.00MiB\n", "wait-for",
                                        path_to_utf8(gate()), "out", "[download] 100%\n"});
  const std::string id = start(1);
  ASSERT_TRUE(events.wait_for([&](const auto& e) {
    return has_status(e, id, "downloading") && e.payload["progress"] == 50.0;
  }));
  commands::end_downloads_for_exit(*context, commands::DownloadsOnExit::Keep);
  context.reset();
  tasks.drain();

  context = std::make_unique<commands::AppContext>(config, events, tasks, windows);
  auto listed = call("list_jobs");
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ((*listed)[0]["state"], "interrupted");
  EXPECT_EQ((*listed)[0]["progress"], 50.0);
  const size_t before = events.events().size();
  testing::write_text(gate(), "");
  ASSERT_TRUE(call("resume_download", {{"id", id}}));
  wait_status(id, "finished");
  const auto after = events.events();
  const auto resumed =
      std::find_if(after.begin() + static_cast<std::ptrdiff_t>(before), after.end(),
                   [&](const auto& e) { return has_status(e, id, "downloading"); });
  ASSERT_NE(resumed, after.end());
  EXPECT_EQ(resumed->payload["progress"], 50.0);
}

bool contains_pair(const std::vector<std::string>& args, std::string_view option,
                   std::string_view value) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option && args[i + 1] == value) return true;
  }
  return false;
}

// A job's own options are part of it in jobs.json, so a resumed job cuts the same clip; a
// run takes the settings in effect as it starts, so a changed one reaches the next run.
TEST_F(Queue, AJobKeepsItsSubtitlesAndClipWhileEachRunTakesTheSettingsOfItsStart) {
  testing::install_fake_ytdlp(
      profile, {"out", "[download]  10.0% of 2.00MiB\n", "wait-for", path_to_utf8(gate())});
  auto settings = storage::default_settings();
  settings.ytdlp.rate_limit = "2M";
  save_settings(settings);
  Json args = start_args(1, folder());
  args["options"]["subtitles"] = {
      {"languages", {"en", "zh-Hans"}}, {"embed", true}, {"auto", false}};
  args["options"]["section"] = {{"start", "0:05"}};
  args["metadata"]["duration"] = 20;
  auto started = call("start_download", args);
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->get<std::string>();
  ASSERT_TRUE(events.wait_for([&](const auto& e) {
    return has_status(e, id, "downloading") && e.payload["progress"] == 10.0;
  }));
  const auto first_run = testing::recorded_ytdlp_args(profile);
  EXPECT_TRUE(contains_pair(first_run, "--limit-rate", "2M"));
  EXPECT_TRUE(contains_pair(first_run, "--sub-langs", "en,zh-Hans"));
  ASSERT_TRUE(call("pause_download", {{"id", id}}));
  wait_status(id, "paused");
  ASSERT_EQ(stored_jobs().size(), 1u);
  const auto stored = stored_jobs()[0].options;
  EXPECT_EQ(stored.subtitles, (SubtitleOptions{{"en", "zh-Hans"}, true, false}));
  // The end is the video's known length, a second to spare, fixed as the job started.
  EXPECT_EQ(stored.section, (ClipSection{"0:05", "21"}));

  settings.ytdlp.rate_limit = "500K";
  save_settings(settings);
  testing::write_text(gate(), "");
  ASSERT_TRUE(call("resume_download", {{"id", id}}));
  wait_status(id, "finished");
  tasks.drain();
  const auto second_run = testing::recorded_ytdlp_args(profile);
  EXPECT_TRUE(contains_pair(second_run, "--limit-rate", "500K"));
  for (const auto& pair :
       {std::pair{"--sub-langs", "en,zh-Hans"}, std::pair{"--download-sections", "*5-21"}}) {
    EXPECT_TRUE(contains_pair(first_run, pair.first, pair.second)) << pair.first;
    EXPECT_TRUE(contains_pair(second_run, pair.first, pair.second)) << pair.first;
  }
}

TEST_F(Queue, EachControlRefusesAJobInTheWrongState) {
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  set_limit(1);
  const std::string running = start(1);
  const std::string queued = start(2);
  wait_status(queued, "queued");
  struct Case {
    const char* command;
    std::string id;
    const char* refusal;
  };
  const Case cases[] = {
      {"resume_download", running, "该任务没有暂停或中断，无需继续"},
      {"resume_download", queued, "该任务没有暂停或中断，无需继续"},
      {"remove_job", running, "请先暂停或取消该任务，再将其移除"},
      {"remove_job", queued, "请先暂停或取消该任务，再将其移除"},
      {"pause_download", "no-such-job", "找不到该下载任务，它可能已经结束"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, {{"id", c.id}});
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.refusal) << c.command;
  }
  // A queued job can be paused; a paused one cannot be paused twice, and removing it leaves
  // the running one alone.
  ASSERT_TRUE(call("pause_download", {{"id", queued}}));
  auto twice = call("pause_download", {{"id", queued}});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "该任务没有在下载或排队，无法暂停");
  ASSERT_TRUE(call("remove_job", {{"id", queued}}));
  auto listed = call("list_jobs");
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ((*listed)[0]["id"], running);
  EXPECT_EQ((*listed)[0]["state"], "running");
  testing::write_text(gate(), "");
  tasks.drain();
  EXPECT_EQ(history().size(), 1u);  // a removed job ends nowhere
}

TEST_F(Queue, TenJobsWithALimitOfThreeNeverRunMoreThanThreeAndStartInOrder) {
  set_limit(3);
  testing::install_fake_ytdlp(
      profile, {"note", path_to_utf8(notes()), "start", "wait-for", path_to_utf8(gate()), "sleep",
                "20", "note", path_to_utf8(notes()), "end"});
  std::vector<std::string> ids;
  for (int n = 0; n < 10; ++n) ids.push_back(start(n));
  for (int n = 3; n < 10; ++n) wait_status(ids[n], "queued");
  // The first three are held at the gate until the test has seen them all started.
  EXPECT_TRUE(testing::eventually([&] { return lines_of(notes()).size() >= 3; }));
  EXPECT_EQ(lines_of(notes()).size(), 3u);
  testing::write_text(gate(), "");
  tasks.drain();

  // What ran at once, as the stand-ins saw it.
  int running = 0, most = 0, runs = 0;
  for (const auto& line : lines_of(notes())) {
    const bool start_line = line.starts_with("start ");
    runs += start_line ? 1 : 0;
    most = std::max(most, running += start_line ? 1 : -1);
  }
  EXPECT_EQ(most, 3);
  EXPECT_EQ(runs, 10);
  // The order the queue started them in: each job's row turns to downloading then.
  std::vector<std::string> launched;
  for (const auto& e : events.events()) {
    if (e.name == kDownloadProgressEvent && e.payload["status"] == "downloading")
      launched.push_back(e.payload["id"]);
  }
  EXPECT_EQ(launched, ids);
  EXPECT_EQ(history().size(), 10u);
}

TEST_F(Queue, ClosingEitherCancelsTheJobsOrKeepsThemForTheNextStart) {
  set_limit(1);
  testing::install_fake_ytdlp(profile, {"out", "[download] Destination: {out}/v.mp4\n", "append",
                                        "{out}/v.mp4.part", "x", "wait-for", path_to_utf8(gate())});
  const std::string first = start(1);
  const fs::path part = work(first) / "v.mp4.part";
  const std::string second = start(2);
  wait_status(second, "queued");
  ASSERT_TRUE(events.wait_for([&](const testing::RecordedEvent& e) {
    return e.name == kDownloadLogEvent && e.payload["id"] == first &&
           e.payload["message"].get<std::string>().starts_with("[download] Destination");
  }));
  EXPECT_EQ(commands::unfinished_downloads(*context), 2u);

  commands::end_downloads_for_exit(*context, commands::DownloadsOnExit::Keep);
  context.reset();
  tasks.drain();
  EXPECT_TRUE(fs::exists(part));
  EXPECT_TRUE(history().empty());

  // The next start offers both; stopping them at its own exit cancels them.
  context = std::make_unique<commands::AppContext>(config, events, tasks, windows);
  auto listed = call("list_jobs");
  ASSERT_TRUE(listed && listed->size() == 2u);
  EXPECT_EQ((*listed)[0]["id"], first);
  EXPECT_EQ((*listed)[1]["id"], second);
  EXPECT_EQ((*listed)[0]["state"], "interrupted");
  EXPECT_EQ((*listed)[1]["state"], "interrupted");
  ASSERT_TRUE(call("resume_download", {{"id", first}}));
  ASSERT_TRUE(call("resume_download", {{"id", second}}));
  wait_status(second, "queued");
  commands::end_downloads_for_exit(*context, commands::DownloadsOnExit::Stop);
  context.reset();
  tasks.drain();
  EXPECT_FALSE(fs::exists(work(first)));
  const auto items = history();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) EXPECT_EQ(item.status, "cancelled");
  EXPECT_TRUE(stored_jobs().empty());
}

TEST_F(Queue, PauseAllPausesTheRunningAndTheWaitingJobs) {
  set_limit(1);
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  const std::string first = start(1);
  wait_status(first, "downloading");
  const std::string second = start(2);
  wait_status(second, "queued");
  commands::pause_all_downloads(*context);
  wait_status(first, "paused");
  wait_status(second, "paused");
  EXPECT_EQ(commands::unfinished_downloads(*context), 0u);
}

TEST_F(Queue, NotificationsFollowTheSetting) {
  auto settings = storage::default_settings();
  settings.notifications = false;
  ASSERT_TRUE(storage::store_settings(settings));
  testing::install_fake_ytdlp(profile, {"exit", "0"});
  wait_status(start(1), "finished");
  tasks.drain();
  EXPECT_TRUE(windows.calls().empty());
}

TEST_F(Queue, AnUnreadableJobListIsSetAsideReportedAndTheNextJobsKept) {
  const auto file = profile.data_dir() / "jobs.json";
  testing::write_text(file, "{ not json");
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  const std::string id = start(1);
  wait_status(id, "downloading");
  // The bytes are kept aside, untouched; the new list holds the job that came next.
  const auto moved = storage::set_aside_files();
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().file, "jobs.json");
  EXPECT_EQ(testing::read_text(moved.back().moved_to), "{ not json");
  ASSERT_EQ(stored_jobs().size(), 1u);
  EXPECT_EQ(stored_jobs()[0].id, id);
  const auto answer = call("get_set_aside_files");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->back()["message"],
            "下载任务列表文件无法读取，未完成的下载无法恢复，原文件已另存为 " +
                path_to_utf8(moved.back().moved_to));
  testing::write_text(gate(), "");
  tasks.drain();
  EXPECT_EQ(history().size(), 1u);
}

TEST_F(Queue, RaisingTheLimitStartsTheWaitingJobsAtOnce) {
  set_limit(1);
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  const std::string first = start(1);
  const std::string second = start(2);
  const std::string third = start(3);
  wait_status(third, "queued");
  auto settings = storage::default_settings();
  settings.max_concurrent_downloads = 3;
  save_settings(settings);
  // The first still runs: nothing ended to make room.
  wait_status(second, "downloading");
  wait_status(third, "downloading");
  testing::write_text(gate(), "");
  wait_status(first, "finished");
  tasks.drain();
}

// The page adds a row for the id it was answered and drops events of ids it does not know,
// so no event of a new job may come before its id: neither the running one's nor the
// waiting one's.
TEST_F(Queue, ANewJobsIdIsAnsweredBeforeAnyOfItsEvents) {
  set_limit(1);
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  for (int n = 1; n <= 2; ++n) {
    std::promise<std::string> answered;
    ASSERT_TRUE(commands::dispatch(
        *context, "start_download", start_args(n, folder()), [&](commands::Answer answer) {
          const std::string id = answer ? answer->get<std::string>() : "";
          events.emit("answer", {{"id", id}});
          answered.set_value(id);
        }));
    const std::string id = answered.get_future().get();
    wait_status(id, n == 1 ? "downloading" : "queued");
    const auto all = events.events();
    const auto first_of_id =
        std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.payload["id"] == id; });
    ASSERT_NE(first_of_id, all.end());
    EXPECT_EQ(first_of_id->name, "answer") << "job " << n;
  }
  testing::write_text(gate(), "");
  tasks.drain();
}

// A name yt-dlp reports outside the folder (a template a newer yt-dlp expands differently)
// ends the job at once: the file it began there goes, what was there before stays.
TEST_F(Queue, AFileOutsideTheFolderFailsTheJobAndIsRemoved) {
  const fs::path stray = profile.root() / "stray.mp4";
  const fs::path older = profile.root() / "older.mp4";
  testing::write_text(older, "the user's");
  fs::last_write_time(older, fs::last_write_time(older) - std::chrono::hours(1));
  testing::install_fake_ytdlp(
      profile,
      {"out", "[download] Destination: {out}/../../" + path_to_utf8(stray.filename()) + "\n",
       "append", path_to_utf8(stray) + ".part", "x", "out",
       "[download] " + path_to_utf8(older) + " has already been downloaded\n", "wait-for",
       path_to_utf8(gate())});
  const std::string id = start(1);
  wait_status(id, "error");
  tasks.drain();
  EXPECT_FALSE(fs::exists(suffixed(stray, ".part")));
  EXPECT_EQ(testing::read_text(older), "the user's");
  EXPECT_FALSE(fs::exists(work(id)));
  EXPECT_THAT(log_lines(id), ::testing::Contains(HasSubstr("yt-dlp 要写入下载文件夹之外的文件")));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "failed");
}

// The lock on the job's files is held by yt-dlp and all it starts, so it outlives an
// application that was killed while they ran on.
TEST_F(Queue, AResumeWaitsWhileAnOlderProcessStillHoldsTheJobsFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows child does not hold the job's lock file yet";
#else
  testing::install_fake_ytdlp(
      profile, {"note", path_to_utf8(notes()), "start", "wait-for", path_to_utf8(gate())});
  const std::string id = start(1);
  wait_status(id, "downloading");
  ASSERT_TRUE(testing::eventually([&] { return lines_of(notes()).size() == 1; }));
  ASSERT_TRUE(call("pause_download", {{"id", id}}));
  wait_status(id, "paused");
  {
    platform::FileLock older_run;
    ASSERT_TRUE(older_run.acquire(job_lock_file(work(id))));
    ASSERT_TRUE(call("resume_download", {{"id", id}}));
    wait_status(id, "interrupted");
    EXPECT_THAT(log_lines(id), ::testing::Contains(std::string(kFilesStillHeld)));
    EXPECT_EQ(lines_of(notes()).size(), 1u);  // no second yt-dlp
    ASSERT_EQ(stored_jobs().size(), 1u);
    EXPECT_EQ(stored_jobs()[0].state, JobState::Interrupted);
  }
  testing::write_text(gate(), "");
  ASSERT_TRUE(call("resume_download", {{"id", id}}));
  wait_status(id, "finished");
  tasks.drain();
  EXPECT_EQ(lines_of(notes()).size(), 2u);
  EXPECT_EQ(history().size(), 1u);
#endif
}

// The application is vidlark-invoke, which runs its job to the end; it is killed as a crash
// or kill -9 would end it, and nothing it started may run on.
#ifndef _WIN32
// What the queue does as a whole, against a stand-in login manager.
class QueueEnd : public Queue {
 protected:
  testing::StandInLoginManager login;

  QueueEnd() { config.login_manager_bus = login.address(); }

  void choose(const char* choice) {
    auto chosen = call("set_after_queue", {{"choice", choice}});
    ASSERT_TRUE(chosen) << chosen.error();
  }
  std::vector<Json> countdowns() {
    std::vector<Json> payloads;
    for (const auto& e : events.events())
      if (e.name == kQueueEmptiedEvent) payloads.push_back(e.payload);
    return payloads;
  }
  size_t inhibitors() {
    size_t n = 0;
    for (const auto& c : login.calls()) n += c.method == "Inhibit" ? 1 : 0;
    return n;
  }
};

TEST_F(QueueEnd, AQueueThatWorksItselfEmptyCountsDownOnceWithTheWindowUpAndIsAwakeMeanwhile) {
  set_limit(2);
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  choose("sleep");
  const std::string first = start(1);
  const std::string second = start(2);
  wait_status(first, "downloading");
  wait_status(second, "downloading");
  ASSERT_TRUE(testing::eventually([&] { return login.inhibitor_held(0); }));
  testing::write_text(gate(), "");
  wait_status(first, "finished");
  wait_status(second, "finished");
  tasks.drain();

  EXPECT_THAT(countdowns(), ElementsAre(Json{{"action", "sleep"}}));
  EXPECT_THAT(windows.calls(), ::testing::Contains("show main"));
  EXPECT_TRUE(testing::eventually([&] { return !login.inhibitor_held(0); }));
  EXPECT_EQ(inhibitors(), 1u);  // one for the whole busy spell

  // The countdown's end: carried out once, then the choice is gone.
  ASSERT_TRUE(call("power_action", {{"action", "sleep"}}));
  EXPECT_EQ(login.calls().back(), (testing::StandInLoginManager::Call{"Suspend", {"false"}}));
  EXPECT_EQ(call("get_after_queue"), Json("none"));
}

TEST_F(QueueEnd, AQueueTheUserEmptiedHimselfDoesNothingButLetsTheSystemSleep) {
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate())});
  choose("shutdown");
  const std::string stopped = start(1);
  wait_status(stopped, "downloading");
  ASSERT_TRUE(call("cancel_download", {{"id", stopped}}));
  wait_status(stopped, "cancelled");
  const std::string paused = start(2);
  wait_status(paused, "downloading");
  ASSERT_TRUE(call("pause_download", {{"id", paused}}));
  wait_status(paused, "paused");
  tasks.drain();

  EXPECT_TRUE(countdowns().empty());
  EXPECT_TRUE(windows.calls().empty());
  // Busy spells close together may share one inhibitor, or take none; none is left held.
  EXPECT_TRUE(testing::eventually([&] {
    for (size_t n = 0; n < inhibitors(); ++n)
      if (login.inhibitor_held(n)) return false;
    return true;
  }));
  EXPECT_EQ(call("get_after_queue"), Json("shutdown"));
}

TEST_F(QueueEnd, NotifyTellsOnceWhenTheLastJobHasEndedEvenAFailedOne) {
  auto settings = storage::default_settings();
  settings.notifications = false;  // no word per download: only the queue's
  settings.max_concurrent_downloads = 2;
  ASSERT_TRUE(storage::store_settings(settings));
  testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(gate()), "exit", "1"});
  choose("notify");
  const std::string first = start(1);
  const std::string second = start(2);
  wait_status(first, "downloading");
  wait_status(second, "downloading");
  testing::write_text(gate(), "");
  wait_status(first, "error");
  wait_status(second, "error");
  tasks.drain();
  EXPECT_THAT(windows.calls(), ElementsAre("notify notifications.queueDone"));
  EXPECT_TRUE(countdowns().empty());
}

// The system lists why it is kept awake in the language of the moment the queue got busy.
TEST_F(QueueEnd, TheReasonForKeepingAwakeIsWordedWhenTheQueueGetsBusy) {
  const auto busy_spell = [&](int n) {
    const fs::path spell_gate = profile.root() / ("gate-" + std::to_string(n));
    testing::install_fake_ytdlp(profile, {"wait-for", path_to_utf8(spell_gate)});
    const std::string id = start(n);
    wait_status(id, "downloading");
    EXPECT_TRUE(testing::eventually([&] { return login.inhibitor_held(inhibitors() - 1); }));
    testing::write_text(spell_gate, "");
    wait_status(id, "finished");
    tasks.drain();
    EXPECT_TRUE(testing::eventually([&] { return !login.inhibitor_held(inhibitors() - 1); }));
  };
  busy_spell(1);
  windows.set_native_text(std::string(commands::kAwakeReasonText), "Downloading videos");
  busy_spell(2);
  std::vector<std::string> reasons;
  for (const auto& c : login.calls())
    if (c.method == "Inhibit") reasons.push_back(c.args.at(2));
  EXPECT_THAT(reasons, ElementsAre("正在下载视频", "Downloading videos"));
}

// Each keeps its Chinese for the command line and carries the code the page words it by; a
// refused power-off keeps the system's own reason.
TEST_F(QueueEnd, RefusalsAndARefusedPowerOffCarryTheirCode) {
  login.refuse("PowerOff", "org.freedesktop.DBus.Error.AccessDenied", "Access denied");
  struct Case {
    const char* command;
    Json args;
    const char* error;
    const char* code;
    ErrorParams params;
  };
  const Case cases[] = {
      {"set_after_queue",
       {{"choice", "hibernate"}},
       "未知的队列完成后操作：hibernate",
       "queue.unknown_choice",
       {{"choice", "hibernate"}}},
      {"power_action",
       {{"action", "notify"}},
       "未知的电源操作：notify",
       "queue.unknown_power_action",
       {{"action", "notify"}}},
      {"power_action",
       {{"action", "shutdown"}},
       "无法关机：Access denied",
       "queue.power_off_failed",
       {{"reason", "Access denied"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    EXPECT_EQ(answer.error().code, c.code);
    EXPECT_EQ(answer.error().params, c.params);
  }
  EXPECT_EQ(call("get_after_queue"), Json("none"));
}
#endif

TEST(KilledApplication, EveryChildEndsWithinASecondAndTheJobResumesOnItsFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Child::kill ends a Windows job object with the jobs nested in it, so the "
                  "children would end here whether or not they end with their owner";
#else
  if (auto why = testing::ChildProfile::unavailable()) GTEST_SKIP() << *why;
  testing::ChildProfile profile;
  const fs::path folder = profile.root() / "videos";
  const fs::path notes = profile.root() / "notes", gate = profile.root() / "gate",
                 helper_file = profile.root() / "helper";
  testing::install_fake_ytdlp(
      profile, {"note", path_to_utf8(notes), "start", "append", "{out}/v.mp4", "x", "helper",
                "600000", path_to_utf8(helper_file), "wait-for", path_to_utf8(gate)});
  auto owner = platform::Child::spawn(
      {VIDLARK_INVOKE_PATH, {"start_download", write_compact_json(start_args(1, folder))}});
  ASSERT_TRUE(owner) << owner.error().message();
  std::optional<long> helper;
  ASSERT_TRUE(
      testing::eventually([&] { return (helper = testing::read_pid(helper_file)).has_value(); }));
  const auto started = lines_of(notes);
  ASSERT_EQ(started.size(), 1u);
  const long ytdlp = std::stol(started[0].substr(started[0].find(' ') + 1));

  owner->kill();  // the owner alone: its children lead groups of their own
  ASSERT_TRUE(owner->wait());
  for (const long pid : {ytdlp, *helper})
    EXPECT_TRUE(testing::process_ends_soon(pid, std::chrono::seconds(1))) << pid;

  Config config;
  testing::RecordingEvents events;
  testing::RecordingWindows windows;
  TaskRunner tasks;
  commands::AppContext context(config, events, tasks, windows);
  const auto call = [&](std::string_view command, Json args) {
    std::promise<commands::Answer> answered;
    commands::dispatch(context, command, std::move(args),
                       [&](commands::Answer a) { answered.set_value(std::move(a)); });
    return answered.get_future().get();
  };
  auto listed = call("list_jobs", Json::object());
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ((*listed)[0]["state"], "interrupted");
  testing::write_text(gate, "");
  const std::string id = (*listed)[0]["id"];
  ASSERT_TRUE(call("resume_download", {{"id", id}}));
  ASSERT_TRUE(events.wait_for([&](const auto& e) { return has_status(e, id, "finished"); }));
  tasks.drain();
  EXPECT_EQ(testing::read_text(folder / "v.mp4"), "xx");
#endif
}

}  // namespace
}  // namespace vidlark::downloader
