#pragma once

#include <span>
#include <string_view>

#include "util/error.hpp"

// The codes of the settings' refusals and of the stored files' notices; the pages word each
// from their catalogues (`errors.<code>`), the Chinese text stays the answer's `error`.
namespace vidlark::storage::codes {

inline constexpr std::string_view kSettingsNotObject = "settings.not_object";
inline constexpr std::string_view kDownloadPathNotText = "settings.download_path_not_text";
inline constexpr std::string_view kThemeInvalid = "settings.theme_invalid";
inline constexpr std::string_view kLastUpdatedInvalid = "settings.last_updated_invalid";
inline constexpr std::string_view kConcurrentInvalid = "settings.concurrent_invalid";
inline constexpr std::string_view kNotificationsNotFlag = "settings.notifications_not_flag";
inline constexpr std::string_view kLanguageInvalid = "settings.language_invalid";
inline constexpr std::string_view kSkipDownloadedNotFlag = "settings.skip_downloaded_not_flag";
inline constexpr std::string_view kCookiesNotRecord = "settings.cookies_not_record";
inline constexpr std::string_view kSponsorblockNotRecord = "settings.sponsorblock_not_record";
inline constexpr std::string_view kEmbedMetadataNotFlag = "settings.embed_metadata_not_flag";
inline constexpr std::string_view kTemplateNotText = "settings.template_not_text";
inline constexpr std::string_view kCookieSourceInvalid = "settings.cookie_source_invalid";
inline constexpr std::string_view kCookieBrowserUnsupported = "settings.cookie_browser_unsupported";
inline constexpr std::string_view kCookieFileMissing = "settings.cookie_file_missing";
inline constexpr std::string_view kSponsorblockModeInvalid = "settings.sponsorblock_mode_invalid";
inline constexpr std::string_view kSponsorblockCategoryUnknown =
    "settings.sponsorblock_category_unknown";
inline constexpr std::string_view kSponsorblockCategoriesEmpty =
    "settings.sponsorblock_categories_empty";
inline constexpr std::string_view kProxyInvalid = "settings.proxy_invalid";
inline constexpr std::string_view kRateInvalid = "settings.rate_invalid";
inline constexpr std::string_view kRateTooLarge = "settings.rate_too_large";
inline constexpr std::string_view kTemplateEmpty = "settings.template_empty";
inline constexpr std::string_view kTemplateLeavesFolder = "settings.template_leaves_folder";
inline constexpr std::string_view kTemplateWithoutExtension = "settings.template_without_extension";
inline constexpr std::string_view kTemplatePartUnusable = "settings.template_part_unusable";

inline constexpr std::string_view kHistorySetAside = "storage.history_set_aside";
inline constexpr std::string_view kSettingsSetAside = "storage.settings_set_aside";
inline constexpr std::string_view kArchiveSetAside = "storage.archive_set_aside";
inline constexpr std::string_view kSubscriptionsSetAside = "storage.subscriptions_set_aside";
inline constexpr std::string_view kJobsSetAside = "storage.jobs_set_aside";
inline constexpr std::string_view kFileSetAside = "storage.file_set_aside";

inline constexpr std::string_view kArchiveNotArchive = "archive.not_an_archive";

}  // namespace vidlark::storage::codes

namespace vidlark::storage {

// Every code above with its params.
std::span<const CodeDeclaration> storage_codes();

}  // namespace vidlark::storage
