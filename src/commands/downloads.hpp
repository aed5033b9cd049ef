#pragma once

#include <cstddef>

namespace vidlark::storage {
struct Settings;
}

namespace vidlark::commands {

struct AppContext;

// The context's download jobs live as long as the context; they are made, taking over the
// unfinished jobs an earlier run of the application left, by the first command (or call
// below) that needs them.

// Jobs that are downloading or waiting for a free slot: what closing the window would end.
size_t unfinished_downloads(AppContext& context);

// Subscriptions that are neither paused nor checked by hand only, as the subscription
// commands last saw the list: what closing the application would stop checking. Never
// reads the file.
size_t subscriptions_checked_in_background(AppContext& context);

// Pauses every download that runs or waits for a slot (the notification-area icon's 暂停全部);
// each can be resumed from the list as one paused by hand.
void pause_all_downloads(AppContext& context);

// Stored settings that were changed reach the jobs here (a raised limit starts waiting jobs
// at once; a run takes the yt-dlp settings in effect as it starts).
void settings_changed(AppContext& context, const storage::Settings& settings);

// Closing the application while downloads run: either cancel them (their partial files go
// and the history records them; waits a bounded time for that) or end their processes and
// keep them, so the next start offers to resume them.
enum class DownloadsOnExit { Stop, Keep };
void end_downloads_for_exit(AppContext& context, DownloadsOnExit choice);

}  // namespace vidlark::commands
