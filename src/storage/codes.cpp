#include "storage/codes.hpp"

namespace vidlark::storage {

std::span<const CodeDeclaration> storage_codes() {
  using namespace codes;
  static constexpr CodeDeclaration kCodes[] = {
      {kSettingsNotObject},
      {kDownloadPathNotText},
      {kThemeInvalid},
      {kLastUpdatedInvalid},
      {kConcurrentInvalid},
      {kNotificationsNotFlag},
      {kLanguageInvalid},
      {kSkipDownloadedNotFlag},
      {kCookiesNotRecord},
      {kSponsorblockNotRecord},
      {kEmbedMetadataNotFlag},
      {kTemplateNotText},
      {kCookieSourceInvalid},
      {kCookieBrowserUnsupported, {"browser"}},
      {kCookieFileMissing},
      {kSponsorblockModeInvalid},
      {kSponsorblockCategoryUnknown, {"category"}},
      {kSponsorblockCategoriesEmpty},
      {kProxyInvalid},
      {kRateInvalid},
      {kRateTooLarge},
      {kTemplateEmpty},
      {kTemplateLeavesFolder},
      {kTemplateWithoutExtension},
      {kTemplatePartUnusable, {"part"}},
      {kHistorySetAside, {"moved_to"}},
      {kSettingsSetAside, {"moved_to"}},
      {kArchiveSetAside, {"moved_to"}},
      {kSubscriptionsSetAside, {"moved_to"}},
      {kJobsSetAside, {"moved_to"}},
      {kFileSetAside, {"file", "moved_to"}},
      {kArchiveNotArchive, {"reason"}},
  };
  return kCodes;
}

}  // namespace vidlark::storage
