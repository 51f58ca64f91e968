// Arbitrary bytes as QQ rich-edit XML, as an HTML clipboard block, as HTML, and as a text and a
// picture path of our own: whatever is read, the payloads written from it read back, so no text
// or path can break the QQ document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sending/qq_rich_edit.h"

namespace {

void CheckPayloadsReadBack(const ravonde::TQQRichEdit& rich) {
  ravonde::TQQRichEdit copy;
  copy.DownloadPictures = false;
  if (!copy.LoadQQFormat(rich.GetQQFormat())) std::abort();
  std::string block = rich.GetHtmlFormat();
  block.pop_back();  // the clipboard hands it over without its zero byte
  if (!copy.LoadHtmlFormat(block)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  ravonde::TQQRichEdit rich;
  rich.DownloadPictures = false;

  rich.LoadQQFormat(input);
  CheckPayloadsReadBack(rich);
  rich.LoadHtmlFormat(input);
  CheckPayloadsReadBack(rich);
  rich.LoadHtml(input);
  CheckPayloadsReadBack(rich);

  // Our own text and path, unchanged by the trip through the XML when the text holds no line
  // break (the reader writes every break as CR LF) and no marker.
  if (input.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
      input.find(ravonde::PictureMarker(0).substr(0, 6)) != std::string::npos) {
    return 0;
  }
  rich.Text = input + ravonde::PictureMarker(0);
  rich.Pictures = {input};
  ravonde::TQQRichEdit copy;
  if (!copy.LoadQQFormat(rich.GetQQFormat()) || copy.Text != rich.Text ||
      copy.Pictures != rich.Pictures) {
    std::abort();
  }
  return 0;
}
