// The download queue through its commands, with stand-in yt-dlp processes that announce
// their files, grow part files and wait at gates the test opens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
#include "storage/download_archive.hpp"
#include "storage/store.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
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
  Config config;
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

  // The stand-in's own number, from its "pid N" line.
  long ytdlp_pid(const std::string& id) {
    for (const auto& line : log_lines(id)) {
      if (line.starts_with("pid ")) return std::stol(line.substr(4));
    }
    return -1;
  }
};

TEST_F(Queue, CancelEndsTheWholeProcessTreeAndRemovesOnlyItsOwnPieces) {
  const fs::path video = folder() / "片.mp4";
  const fs::path outside = profile.root() / "elsewhere.mp4";
  const auto helper_pid = profile.root() / "helper";
  // yt-dlp's pieces of the file, a finished file beside them, and one outside the folder
  // that a misleading line names.
  for (const auto& piece : {suffixed(video, ".part-Frag1"), suffixed(video, ".ytdl"),
                            suffixed(outside, ".part"), folder() / "done.mp4"}) {
    testing::write_text(piece, "x");
  }
  testing::install_fake_ytdlp(
      profile,
      {"pid", "out", "[download] Destination: " + path_to_utf8(video) + "\n", "out",
       "[download] Destination: " + path_to_utf8(outside) + "\n", "append",
       path_to_utf8(video) + ".part", "partial", "helper", "600000", path_to_utf8(helper_pid),
       "out", "[download]  10.0% of 1.00MiB\n", "wait-for", path_to_utf8(gate())});
  const std::string id = start(1);
  ASSERT_TRUE(events.wait_for([&](const auto& e) {
    return has_status(e, id, "downloading") && e.payload["progress"] == 10.0;
  }));
  const long ytdlp = ytdlp_pid(id);
  const long helper = std::stol(testing::read_text(helper_pid));

  ASSERT_TRUE(call("cancel_download", {{"id", id}}));
  wait_status(id, "cancelled");
  tasks.drain();
  EXPECT_TRUE(testing::process_ends_soon(ytdlp));
  EXPECT_TRUE(testing::process_ends_soon(helper));
  EXPECT_FALSE(fs::exists(suffixed(video, ".part")));
  EXPECT_FALSE(fs::exists(suffixed(video, ".part-Frag1")));
  EXPECT_FALSE(fs::exists(suffixed(video, ".ytdl")));
  EXPECT_TRUE(fs::exists(folder() / "done.mp4"));
  EXPECT_TRUE(fs::exists(suffixed(outside, ".part")));
  EXPECT_THAT(log_lines(id), ::testing::Contains(HasSubstr("已删除未完成的文件：")));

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

TEST_F(Queue, AFailureRemovesThePartFileAndSaysSo) {
  const fs::path video = folder() / "big.mp4";
  testing::install_fake_ytdlp(
      profile, {"out", "[download] Destination: " + path_to_utf8(video) + "\n", "append",
                path_to_utf8(video) + ".part", "half", "err",
                "ERROR: [Errno 28] No space left on device\n", "exit", "1"});
  const std::string id = start(1);
  wait_status(id, "error");
  tasks.drain();
  EXPECT_FALSE(fs::exists(suffixed(video, ".part")));
  EXPECT_THAT(log_lines(id),
              ::testing::Contains("已删除未完成的文件：" + path_to_utf8(video) + ".part"));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "failed");
  EXPECT_THAT(windows.calls(), ElementsAre("notify 下载失败: 第 1 个"));
}

TEST_F(Queue, PauseKeepsThePartFileAndResumeRunsTheSameCommandOnIt) {
  const fs::path video = folder() / "v.mp4";
  const fs::path part = suffixed(video, ".part");
  testing::install_fake_ytdlp(
      profile, {"out", "[download] Destination: " + path_to_utf8(video) + "\n", "append",
                path_to_utf8(part), "chunk;", "out", "[download]  50.0% of 2.00MiB\n", "wait-for",
                path_to_utf8(gate()), "out", "[download] 100% of 2.00MiB\n"});
  const std::string id = start(1);
  ASSERT_TRUE(events.wait_for([&](const auto& e) {
    return has_status(e, id, "downloading") && e.payload["progress"] == 50.0;
  }));
  const auto first_run = testing::recorded_ytdlp_args(profile);

  ASSERT_TRUE(call("pause_download", {{"id", id}}));
  wait_status(id, "paused");
  EXPECT_EQ(testing::read_text(part), "chunk;");
  EXPECT_TRUE(history().empty());
  ASSERT_EQ(stored_jobs().size(), 1u);
  EXPECT_EQ(stored_jobs()[0].state, JobState::Paused);
  EXPECT_EQ(stored_jobs()[0].files.downloads, std::vector{path_to_utf8(video)});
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
  EXPECT_EQ(testing::read_text(part), "chunk;chunk;");
  EXPECT_EQ(testing::recorded_ytdlp_args(profile), first_run);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "success");
  EXPECT_TRUE(stored_jobs().empty());
  EXPECT_THAT(windows.calls(), ElementsAre("notify 下载完成: 第 1 个"));
}

bool contains_pair(const std::vector<std::string>& args, std::string_view option,
                   std::string_view value) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option && args[i + 1] == value) return true;
  }
  return false;
}

// A job's own options are part of it in jobs.json, so a resumed job cuts the same clip; the
// settings are read as each run starts, so a changed one reaches the next run.
TEST_F(Queue, AJobKeepsItsSubtitlesAndClipWhileEachRunTakesTheSettingsOfItsStart) {
  testing::install_fake_ytdlp(
      profile, {"out", "[download]  10.0% of 2.00MiB\n", "wait-for", path_to_utf8(gate())});
  auto settings = storage::default_settings();
  settings.ytdlp.rate_limit = "2M";
  ASSERT_TRUE(storage::store_settings(settings));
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
  ASSERT_TRUE(storage::store_settings(settings));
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
  const fs::path video = folder() / "v.mp4";
  testing::install_fake_ytdlp(
      profile, {"out", "[download] Destination: " + path_to_utf8(video) + "\n", "append",
                path_to_utf8(video) + ".part", "x", "wait-for", path_to_utf8(gate())});
  const std::string first = start(1);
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
  EXPECT_TRUE(fs::exists(suffixed(video, ".part")));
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
  EXPECT_FALSE(fs::exists(suffixed(video, ".part")));
  const auto items = history();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) EXPECT_EQ(item.status, "cancelled");
  EXPECT_TRUE(stored_jobs().empty());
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

// The application is a forked copy of this test, killed with SIGKILL; fork is Linux's.
TEST_F(Queue, AfterAKilledApplicationItsJobsAreInterruptedAndResumeLinuxOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "the killed application is a forked process";
#else
  set_limit(2);
  testing::install_fake_ytdlp(
      profile, {"note", path_to_utf8(notes()), "start", "wait-for", path_to_utf8(gate())});
  const pid_t application = fork();
  ASSERT_GE(application, 0);
  if (application == 0) {
    Config child_config;
    testing::RecordingEvents child_events;
    TaskRunner child_tasks;
    auto* child_context =
        new commands::AppContext(child_config, child_events, child_tasks, windows);
    for (int n = 0; n < 3; ++n) {
      std::promise<void> answered;
      commands::dispatch(*child_context, "start_download", start_args(n, folder()),
                         [&](commands::Answer) { answered.set_value(); });
      answered.get_future().wait();
    }
    for (;;) pause();
  }
  // Two are running once both stand-ins have noted their start, and all three are listed.
  EXPECT_TRUE(testing::eventually([&] {
    auto listed = load_jobs();
    return lines_of(notes()).size() >= 2 && listed && listed->size() == 3;
  }));
  const auto before = stored_jobs();
  ::kill(application, SIGKILL);
  ::waitpid(application, nullptr, 0);
  // What the killed application started lives on in its own groups; end it as a new start
  // of the application would find it: gone.
  for (const auto& line : lines_of(notes())) {
    std::istringstream words(line);
    std::string word;
    pid_t pid = 0;
    words >> word >> pid;
    ::kill(-pid, SIGKILL);
  }
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].state, JobState::Running);
  EXPECT_EQ(before[1].state, JobState::Running);
  EXPECT_EQ(before[2].state, JobState::Queued);

  auto listed = call("list_jobs");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  for (size_t n = 0; n < 3; ++n) {
    EXPECT_EQ((*listed)[n]["id"], before[n].id);
    EXPECT_EQ((*listed)[n]["state"], "interrupted");
    EXPECT_EQ((*listed)[n]["url"], "https://v/" + std::to_string(n));
  }
  testing::write_text(gate(), "");
  for (const auto& job : before) ASSERT_TRUE(call("resume_download", {{"id", job.id}}));
  for (const auto& job : before) wait_status(job.id, "finished");
  tasks.drain();
  EXPECT_EQ(history().size(), 3u);
  EXPECT_TRUE(stored_jobs().empty());
#endif
}

}  // namespace
}  // namespace vidlark::downloader
