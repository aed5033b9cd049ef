#include "commands/dispatcher.hpp"
#include "storage/download_archive.hpp"
#include "util/paths.hpp"

namespace vidlark::commands {
namespace {

const schema::TypePtr& archive_query_schema() {
  static const schema::TypePtr type = schema::array_of(schema::record(
      "ArchiveVideo", {{"id", schema::string()}, {"extractor", schema::string(), false}}));
  return type;
}

// Whether each video was downloaded before, and when: for a card and a playlist's entries.
Answer get_archive_marks(AppContext&, const Args& args) {
  auto videos = args.record("videos", archive_query_schema());
  if (!videos) return std::unexpected(videos.error());
  std::vector<std::string> keys;
  for (const auto& video : *videos) {
    const auto extractor = video.find("extractor");
    const bool named = extractor != video.end() && extractor->is_string();
    keys.push_back(storage::archive_key(named ? extractor->get<std::string>() : "",
                                        video.at("id").get<std::string>()));
  }
  auto marks = storage::archive_marks(keys);
  if (!marks) return error_text(marks.error());
  Json answer = Json::array();
  for (const auto& mark : *marks) {
    answer.push_back(
        {{"downloaded", mark.downloaded},
         {"downloaded_at", mark.when ? Json(format_rfc3339(*mark.when)) : Json(nullptr)}});
  }
  return answer;
}

Answer clear_download_archive(AppContext&, const Args&) {
  return to_answer(storage::clear_archive());
}

Answer import_download_archive(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return std::unexpected(path.error());
  return to_answer(storage::import_archive(path_from_utf8(*path)));
}

}  // namespace

void register_archive_commands(CommandTable& table) {
  table.add("get_archive_marks", Runs::Sync, get_archive_marks);
  table.add("clear_download_archive", Runs::Sync, clear_download_archive);
  table.add("import_download_archive", Runs::Sync, import_download_archive);
}

}  // namespace vidlark::commands
