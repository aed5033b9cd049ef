#include "downloader/codes.hpp"

#include "downloader/events.hpp"

namespace vidlark::downloader {

std::span<const CodeDeclaration> downloader_codes() {
  using namespace codes;
  static constexpr CodeDeclaration kCodes[] = {
      {kJobNotStarted},
      {kJobLostYtdlp},
      {kJobWroteOutsideFolder},
      {kAddressStartsWithDash, {"url"}},
      {kAddressNotWeb, {"url"}},
      {kClipTimeInvalid, {"time"}},
      {kClipTimeTooLong, {"time"}},
      {kClipStartNotBeforeEnd},
      {kClipStartBeyondLength, {"duration"}},
      {kSubtitleLanguagesEmpty},
      {kSubtitleLanguageInvalid, {"language"}},
      {kQualityInvalid, {"quality"}},
      {kVideoFormatInvalid, {"format", "formats"}},
      {kAudioFormatInvalid, {"format", "formats"}},
      {kFfprobeMissing},
      {kJobNotListed},
      {kCannotPause},
      {kCannotResume},
      {kCannotRemove},
      {kRunningCommand, {"command"}},
      {kSaved, {"path"}},
      {kRemovedOutsideFolder, {"path"}},
      {kWroteOutsideFolder, {"path"}},
      {kFilesStillHeld},
      {kPartialRemoved, {"path"}},
      {kHistoryNotRecorded, {"reason"}},
      {kJobsNotStored, {"reason"}},
      {kCouldNotStart, {"reason"}},
      {kJobsUnreadable, {"reason"}},
      {kStartRefused, {"reason"}},
      {kToolsUnavailable, {"reason"}},
      {kFolderNotCreated, {"reason"}},
      {kYtdlpNotStarted, {"reason"}},
      {kYtdlpNotAwaited, {"reason"}},
      {kWorkFolderUnreadable, {"folder", "reason"}},
      {kMoveFailed, {"folder", "reason"}},
      {kCookieCopyFailed, {"reason"}},
      {kCookieFileUnreadable, {"file", "reason"}},
      {kNotAnImage, {"url"}},
      {kMetadataFetching, {"url"}},
      {kMetadataFailed, {"reason"}},
      {kMetadataPlaylist},
      {kMetadataVideo},
      {kArchiveNotRecorded, {"reason"}},
      {kAfterQueueUnknown, {"choice"}},
      {kPowerActionUnknown, {"action"}},
      {kSleepFailed, {"reason"}},
      {kPowerOffFailed, {"reason"}},
  };
  return kCodes;
}

}  // namespace vidlark::downloader
