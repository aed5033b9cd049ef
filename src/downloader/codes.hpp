#pragma once

#include <span>
#include <string_view>

#include "util/error.hpp"

// The codes of the downloads' refusals and of the lines they log; the pages word each from
// their catalogues (`errors.<code>`), the Chinese text stays the answer's `error` or the
// line's `message`.
namespace vidlark::downloader::codes {

inline constexpr std::string_view kAddressStartsWithDash = "address.starts_with_dash";
inline constexpr std::string_view kAddressNotWeb = "address.not_web";

inline constexpr std::string_view kClipTimeInvalid = "download.clip_time_invalid";
inline constexpr std::string_view kClipTimeTooLong = "download.clip_time_too_long";
inline constexpr std::string_view kClipStartNotBeforeEnd = "download.clip_start_not_before_end";
inline constexpr std::string_view kClipStartBeyondLength = "download.clip_start_beyond_length";
inline constexpr std::string_view kSubtitleLanguagesEmpty = "download.subtitle_languages_empty";
inline constexpr std::string_view kSubtitleLanguageInvalid = "download.subtitle_language_invalid";
inline constexpr std::string_view kQualityInvalid = "download.quality_invalid";
inline constexpr std::string_view kVideoFormatInvalid = "download.video_format_invalid";
inline constexpr std::string_view kAudioFormatInvalid = "download.audio_format_invalid";
inline constexpr std::string_view kFfprobeMissing = "download.ffprobe_missing";
// yt-dlp's own, which a hint says too.
inline constexpr std::string_view kSignInRequired = "ytdlp.sign_in_required";

inline constexpr std::string_view kJobNotListed = "download.job_not_listed";
inline constexpr std::string_view kCannotPause = "download.cannot_pause";
inline constexpr std::string_view kCannotResume = "download.cannot_resume";
inline constexpr std::string_view kCannotRemove = "download.cannot_remove";

inline constexpr std::string_view kRunningCommand = "download.running_command";
inline constexpr std::string_view kSaved = "download.saved";
inline constexpr std::string_view kRemovedOutsideFolder = "download.removed_outside_folder";
inline constexpr std::string_view kWroteOutsideFolder = "download.wrote_outside_folder";
inline constexpr std::string_view kFilesStillHeld = "download.files_still_held";
inline constexpr std::string_view kPartialRemoved = "download.partial_removed";
inline constexpr std::string_view kHistoryNotRecorded = "download.history_not_recorded";
inline constexpr std::string_view kJobsNotStored = "download.jobs_not_stored";
inline constexpr std::string_view kCouldNotStart = "download.could_not_start";
inline constexpr std::string_view kJobsUnreadable = "download.jobs_unreadable";
// The step a job ended at before yt-dlp ran.
inline constexpr std::string_view kStartRefused = "download.start_refused";
inline constexpr std::string_view kToolsUnavailable = "download.tools_unavailable";
inline constexpr std::string_view kFolderNotCreated = "download.folder_not_created";
inline constexpr std::string_view kYtdlpNotStarted = "download.ytdlp_not_started";
inline constexpr std::string_view kYtdlpNotAwaited = "download.ytdlp_not_awaited";
inline constexpr std::string_view kWorkFolderUnreadable = "download.work_folder_unreadable";
inline constexpr std::string_view kMoveFailed = "download.move_failed";
inline constexpr std::string_view kCookieCopyFailed = "download.cookie_copy_failed";
inline constexpr std::string_view kCookieFileUnreadable = "download.cookie_file_unreadable";
inline constexpr std::string_view kNotAnImage = "download.not_an_image";

inline constexpr std::string_view kMetadataFetching = "download.metadata_fetching";
inline constexpr std::string_view kMetadataFailed = "download.metadata_failed";
inline constexpr std::string_view kMetadataPlaylist = "download.metadata_playlist";
inline constexpr std::string_view kMetadataVideo = "download.metadata_video";

inline constexpr std::string_view kArchiveNotRecorded = "archive.not_recorded";

// What follows the queue: a choice the page does not offer, and a sleep or power-off the
// system refused (its own reason as the detail).
inline constexpr std::string_view kAfterQueueUnknown = "queue.unknown_choice";
inline constexpr std::string_view kPowerActionUnknown = "queue.unknown_power_action";
inline constexpr std::string_view kSleepFailed = "queue.sleep_failed";
inline constexpr std::string_view kPowerOffFailed = "queue.power_off_failed";

}  // namespace vidlark::downloader::codes

namespace vidlark::downloader {

// Every code the downloads can send with its params, beside yt-dlp's own (ytdlp_errors.hpp).
std::span<const CodeDeclaration> downloader_codes();

}  // namespace vidlark::downloader
