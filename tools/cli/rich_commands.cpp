// rich: rich content in (HTML, QQ rich-edit XML or an HTML clipboard block), the three clipboard
// payloads out.
#include <cstdio>
#include <optional>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/ui_dispatcher.h"
#include "cli.h"
#include "platform/clipboard.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/native_paths.h"
#include "sending/net_image.h"
#include "sending/qq_rich_edit.h"

namespace ravonde::cli {
namespace {

// When this minute runs out the command warns and goes on with what it has; it does not fail.
constexpr int kDownloadWaitMilliseconds = 60000;

std::string ReadStandardInput() {
  return ReadInputBytes();
}

// The file is closed whatever fwrite returned, and the result of fclose counts too, since buffered
// bytes may only reach the disk, and fail, at that point.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = OpenFile(path, "wb");
  if (file == nullptr) throw Failure("cannot write " + path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) throw Failure("cannot write " + path);
}

// A payload goes to its file when one is named, else to standard output in readable form.
void Emit(const std::string& format, const std::string& payload, const std::string& file,
          bool ansi) {
  if (!file.empty()) {
    WriteFile(file, payload);
    return;
  }
  // Shown up to the first NUL, or whole when there is none, as find then returns npos. A file
  // named for the payload gets every byte, the NUL included.
  std::string shown = payload.substr(0, payload.find('\0'));
  if (ansi) shown = AnsiToUtf8Text(shown);
  std::printf("[%s]\n", format.c_str());
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::printf("\n");
}

int Rich(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::string from = TakeOption(args, "--from", "");
  const std::string textOut = TakeOption(args, "--text-out", "");
  const std::string qqOut = TakeOption(args, "--qq-out", "");
  const std::string htmlOut = TakeOption(args, "--html-out", "");
  const bool download = TakeFlag(args, "--download");
  if (!args.empty()) throw UsageError("unexpected argument " + args.front());

  const std::string input = ReadStandardInput();
  // An unknown name given to --from is not caught here but in LoadRich, after the input has been
  // read.
  if (from.empty()) from = DetectRichFormat(input);

  QueueDispatcher& ui = CommandUi(context);
  // The payloads are read back from a clipboard of the command's own.
  MemoryClipboard clipboard;
  const Context withClipboard = WithClipboard(context, clipboard);
  TQQRichEdit rich(withClipboard);
  // Set before loading, so that the load already knows whether to fetch the pictures.
  rich.DownloadPictures = download;
  const bool loaded = LoadRich(rich, input, from);
  // Pumping the queue lets the download workers hand their results over to this thread. Without
  // --download the first operand ends the test and nothing is waited for.
  if (download &&
      !ui.PumpUntil([] { return RunningNetImages() == 0; }, kDownloadWaitMilliseconds)) {
    std::fprintf(stderr, "ravonde-cli rich: pictures still downloading, their addresses stay\n");
  }
  // Judged only after the wait, so downloads begun by a load that then failed are given time to
  // finish too.
  if (!loaded) {
    throw Failure("the input could not be read as " + from);
  }

  rich.CopyToClipboard();
  // A format that was not put on the clipboard counts as an empty payload, so its file or heading
  // is still written.
  Emit(kClipboardText, clipboard.RawFormat(kClipboardText).value_or(""), textOut, true);
  Emit(kClipboardQQRichEdit, clipboard.RawFormat(kClipboardQQRichEdit).value_or(""), qqOut, true);
  Emit(kClipboardHtml, clipboard.RawFormat(kClipboardHtml).value_or(""), htmlOut, false);
  return 0;
}

}  // namespace

// The block is tested first, because the markup it carries could itself contain the QQ tag.
// Whatever matches neither test, even empty input, is taken as html.
std::string DetectRichFormat(const std::string& input) {
  if (input.starts_with("Version:") && input.find("StartHTML:") != std::string::npos) {
    return "block";
  }
  if (input.find("<QQRichEditFormat") != std::string::npos) return "qq";
  return "html";
}

// False means that the content could not be read in the given format; an unknown format name
// throws instead.
bool LoadRich(TQQRichEdit& rich, const std::string& input, const std::string& from) {
  if (from == "html") return rich.LoadHtml(Utf8ToAnsiText(input));
  if (from == "qq") return rich.LoadQQFormat(Utf8ToAnsiText(input));
  // The block holds UTF-8 and counts its offsets in bytes: it is read as it is.
  if (from == "block") return rich.LoadHtmlFormat(input.substr(0, input.find('\0')));
  throw UsageError("--from takes html, qq or block");
}

void AddRichCommands(std::vector<Command>& commands) {
  commands.push_back(
      {"rich",
       "[--from html|qq|block] [--text-out FILE] [--qq-out FILE] [--html-out FILE] [--download]",
       "reads rich content from standard input (HTML, QQ rich-edit XML or an HTML clipboard "
       "block; detected when --from is not given) and writes the three clipboard payloads, each "
       "to its file byte for byte or else to standard output; --download fetches http pictures "
       "into the program folder's Images first",
       Rich});
}

}  // namespace ravonde::cli
