/*
 * Keeps the rich content of one conversion on disk for a later run of the tool, as a JSON object
 * with a text and an array of picture strings. Saving and loading ask the same function for the
 * path, so both meet at one file, and a new save replaces the old one. Loading insists on the text
 * but takes a missing picture list as no pictures.
 */
#include "last_content.h"

#include <filesystem>
#include <fstream>

#include "base/codepage.h"
#include "base/json.h"
#include "base/small_file.h"
#include "cli.h"
#include "platform/folders.h"
#include "sending/qq_rich_edit.h"

namespace ravonde::cli {
namespace {

// A conversion's text and the paths of its pictures; far less than this.
constexpr size_t kFileLimit = 16 << 20;

}  // namespace

std::string LastContentFile(const BuildSettings& settings) {
  return ProgramFolder(settings) + "LastContent.json";
}

void SaveLastContent(const BuildSettings& settings, const TQQRichEdit& content) {
  Json pictures = Json::array();
  for (const std::string& picture : content.Pictures) pictures.push_back(picture);
  const std::string json = WriteJson(Json{{"text", content.GetText()}, {"pictures", pictures}});
  // Written aside and renamed, so that a send never reads half a file.
  const std::string file = LastContentFile(settings);
  const std::string written = file + ".new";
  std::error_code error;
  // An error here is not examined: it shows when the write below fails, and rename sets the code
  // anew.
  std::filesystem::create_directories(ProgramFolder(settings), error);
  {
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out.write(json.data(), static_cast<std::streamsize>(json.size()));
    // A failed open or write leaves the stream failed, so this one test covers both. The block
    // then closes the file before the rename.
    if (!out.flush()) throw Failure("cannot write " + written);
  }
  std::filesystem::rename(written, file, error);
  if (error) throw Failure("cannot write " + file);
}

void LoadLastContent(const BuildSettings& settings, TQQRichEdit& content) {
  const std::string file = LastContentFile(settings);
  std::optional<std::string> bytes = ReadSmallFile(file, kFileLimit);
  if (!bytes) throw Failure("no converted content to send (" + file + "); convert a text first");
  std::optional<Json> json = ReadJson(*bytes);
  if (!json || !json->is_object() || !json->contains("text")) {
    throw Failure(file + " holds no converted content");
  }
  content.SetText(JsonText(*json, "text"));
  content.Pictures.clear();
  if (auto pictures = json->find("pictures"); pictures != json->end() && pictures->is_array()) {
    for (const Json& picture : *pictures) {
      if (picture.is_string())
        content.Pictures.push_back(Utf8ToAnsiText(picture.get<std::string>()));
    }
  }
}

}  // namespace ravonde::cli
