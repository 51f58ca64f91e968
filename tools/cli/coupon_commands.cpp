// Subcommands of the coupon feed: the segmented download, the spreadsheet import, and the coupon
// library's searches and cards. Progress goes to standard error, results to standard output.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/pages/coupon_library_page.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "base/ui_dispatcher.h"
#include "cli.h"
#include "coupons/coupon_import.h"
#include "coupons/download.h"
#include "platform/native_paths.h"
#include "store/good_coupons.h"

namespace ravonde::cli {
namespace {

// The main thread is the user-interface thread: the callbacks of the workers run on it.
long long ParseNumber(const std::string& text, const std::string& name, long long low,
                      long long high) {
  // std::stoll throws both for text that is no number and for one too large for long long; the
  // empty handler lets both fall through to the same usage error as a value out of range.
  try {
    size_t used = 0;
    long long value = std::stoll(text, &used);
    // The whole text must be used up: "12x" converts to 12 with used at 2, but its size is 3, so
    // it is refused.
    if (used == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(name + " takes a number from " + std::to_string(low) + " to " +
                   std::to_string(high));
}

// The fallback travels as text through the same check as a typed value, so a default outside low
// to high would be refused too.
long long NumberOption(std::vector<std::string>& args, const std::string& name, long long fallback,
                       long long low, long long high) {
  return ParseNumber(TakeOption(args, name, std::to_string(fallback)), name, low, high);
}

// Options are taken out of a copy of the arguments until only the URL and the file remain. The
// callbacks then record the outcome in local variables while this thread pumps them, and the
// status is 0 only if OnDownloaded ran.
int DownloadCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  QueueDispatcher& ui = CommandUi(context);
  TDownload download(context);
  // The bounds of these options match the width of the fields they fill, so the narrowing casts
  // cannot cut a value: 255 is the most a uint8_t holds.
  download.MaxThreads = static_cast<uint8_t>(NumberOption(args, "--threads", 5, 1, 255));
  download.BlockSize =
      static_cast<uint32_t>(NumberOption(args, "--block", download.BlockSize, 1, 0xFFFFFFFFLL));
  // The coupon update's bound by default; 0 leaves only the retry deadline.
  download.MaxRetries =
      static_cast<uint8_t>(NumberOption(args, "--retries", kCouponDownloadRetries, 0, 255));
  // Tested before the arguments are counted, so that the user reads this reason and not the
  // general one about a URL and a file.
  if (std::find(args.begin(), args.end(), "--cookie") != args.end()) {
    throw UsageError("the cookie comes from --cookie-file FILE, not from the command line");
  }
  download.Cookie = TakeCookie(args);
  download.Referer = TakeOption(args, "--referer", "");
  const bool trace = TakeFlag(args, "--trace");
  const bool quiet = TakeFlag(args, "--quiet");
  // Counted only once the options are out: a misspelt one stays in args as a third word and is
  // refused here.
  if (args.size() != 2) throw UsageError("needs a URL and a file");

  // The callbacks below hold these variables by reference, so this function must not return while
  // the download can still call them.
  bool downloaded = false;
  int errors = 0;
  // No percentage equals -1, so the first report is printed even at 0%.
  int lastPercent = -1;
  download.OnSize = [&](TDownload&, int64_t size) {
    if (!quiet) std::fprintf(stderr, "size %lld\n", static_cast<long long>(size));
  };
  // Unset when quiet: each report is a round trip to this thread, for every piece that arrives.
  if (!quiet)
    download.OnDownload = [&](TDownload& d, int64_t bytes) {
      // Without a known size there is no percentage, and a size of zero would divide by zero.
      if (d.Size <= 0) return;
      // Multiplied before dividing, as integer division would otherwise give 0 until the end: 512
      // of 2048 bytes is 51200 / 2048 = 25.
      int percent = static_cast<int>(bytes * 100 / d.Size);
      // Many pieces fall within one percent; only a change of the whole number writes a line.
      if (percent == lastPercent) return;
      lastPercent = percent;
      std::fprintf(stderr, "downloaded %lld of %lld bytes (%d%%)\n", static_cast<long long>(bytes),
                   static_cast<long long>(d.Size.load()), percent);
    };
  download.OnDownloaded = [&](TDownload&) { downloaded = true; };
  download.OnError = [&](TDownload&, uint8_t level, const std::string& text, int code) {
    // Only level 0 counts as an error and is shown even with --quiet; messages of other levels
    // need --trace.
    if (level == 0) ++errors;
    if (level == 0 || trace) {
      std::string line = (level == 0 ? "error " : "trace ") + std::to_string(code) + ": " +
                         AnsiToUtf8Text(text) + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  };
  // The handlers are all in place before Start, so no early report is missed.
  download.SetURL(args[0]);
  download.SetFileName(args[1]);
  download.Start();
  if (download.URL.empty() || download.FileName.empty()) throw UsageError("empty URL or file");
  ui.PumpUntil([&] { return download.Ended(); }, INT32_MAX);
  if (!downloaded) {
    // If an error was printed, it has already told the reason; this line covers an end without
    // one.
    if (errors == 0) std::fprintf(stderr, "the download did not complete\n");
    return 1;
  }
  if (!quiet) {
    std::fprintf(stderr, "downloaded %lld bytes to %s\n",
                 static_cast<long long>(download.FinishedBytes.load()), args[1].c_str());
  }
  return 0;
}

// The library of --user (0) in the folder --library (created when missing).
std::unique_ptr<TGoodCoupons> OpenLibrary(const Context& context, std::vector<std::string>& args) {
  std::string folder = TakeOption(args, "--library", "");
  // This also protects folder.back() below, which is undefined on an empty string.
  if (folder.empty()) throw UsageError("needs --library DIR");
  long long user = NumberOption(args, "--user", 0, 0, INT64_MAX);
  std::error_code error;
  std::filesystem::create_directories(FilePath(folder), error);
  // The library receives its folder with a closing slash: "data" becomes "data/", while "data/"
  // stays as it is.
  if (folder.back() != '/') folder += '/';
  return std::make_unique<TGoodCoupons>(context, user, folder);
}

// The import's progress on standard error: a bar redrawn in place on a terminal; elsewhere (a
// pipe, a log) a line at most once a second and the last one, so that a large sheet does not
// write a line per row.
class ImportProgress {
 public:
#ifdef _WIN32
  ImportProgress() : terminal_(_isatty(_fileno(stderr)) != 0) {}
#else
  ImportProgress() : terminal_(isatty(STDERR_FILENO) == 1) {}
#endif

  // The first report and the last are written whatever the time; those between are dropped until
  // the interval for a terminal or a log has passed since the last one written.
  void Show(int64_t done, int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    const bool last = done == total;
    // shown_ is asked before the times are compared, because lastShown_ means nothing until
    // something was written.
    if (!last && shown_ && now - lastShown_ < (terminal_ ? kBarInterval : kLineInterval)) return;
    // Set only when a report is written; if dropped reports moved it too, a quick run of them
    // would hold back the output until the end.
    lastShown_ = now;
    shown_ = true;
    std::string text =
        std::to_string(done) + "/" + std::to_string(total) + " " + ImportProgressText(done, total);
    if (terminal_) {
      // 50 of 200 rows fill 50 * 40 / 200 = 10 of the 40 places. The cap keeps kBarWidth - filled
      // from going negative when done exceeds total, since the cast to size_t would make that an
      // enormous length; a total of 0 draws an empty bar.
      const int64_t filled = total > 0 ? std::min<int64_t>(kBarWidth, done * kBarWidth / total) : 0;
      // The carriage return takes the cursor back to the start of the line, so each bar overwrites
      // the one before; only the last adds a line end.
      text = "\rimport [" + std::string(static_cast<size_t>(filled), '#') +
             std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] " + text;
      if (last) text += "\n";
    } else {
      text = "import " + text + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

  // A bar left unfinished (a failed import) gets its line ended before other output.
  ~ImportProgress() {
    if (terminal_ && shown_) std::fputc('\n', stderr);
  }

 private:
  static constexpr int64_t kBarWidth = 40;
  static constexpr std::chrono::milliseconds kBarInterval{100};
  static constexpr std::chrono::seconds kLineInterval{1};
  const bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point lastShown_{};
};

// Starts the importer and pumps its callbacks on this thread until it stops, then tests the
// outcome in turn: not completed, completed with an error text, a list known to be damaged. Only
// past all three is the row count printed.
int ImportCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  QueueDispatcher& ui = CommandUi(context);
  std::unique_ptr<TGoodCoupons> library = OpenLibrary(context, args);
  const bool quiet = TakeFlag(args, "--quiet");
  if (args.size() != 1) throw UsageError("needs one spreadsheet file");
  // UTF-8: on Windows the path may hold characters outside the ANSI code page.
  if (std::FILE* file = OpenFile(args[0], "rb")) {
    // Opened only to learn early that the file can be read; the importer is given the name, not
    // this handle.
    std::fclose(file);
  } else {
    throw Failure("cannot read " + args[0]);
  }

  bool complete = false;
  // Stays empty with --quiet; being optional, it can also be ended before this function returns.
  std::optional<ImportProgress> progress;
  if (!quiet) progress.emplace();
  TCouponImporter importer(*library);
  importer.OnImportWork = [&](TCouponImporter&, int64_t done, int64_t total) {
    if (progress) progress->Show(done, total);
  };
  importer.OnImportComplete = [&](TCouponImporter&) { complete = true; };
  importer.Import(args[0]);
  // A failed step of the library ends the program through the crash report.
  ui.PumpUntil([&] { return !importer.Importing(); }, INT32_MAX);
  // Runs the destructor now, so that the bar's line is ended before any failure below is reported.
  progress.reset();
  if (!complete) throw Failure("the import did not complete");
  // The user was told why already (the message box on standard error); the status says it too.
  if (!importer.LastImportError.empty()) throw Failure(AnsiToUtf8Text(importer.LastImportError));
  if (CouponExportKnownDamaged(*library, args[0])) throw Failure(kCouponListDamaged);
  std::printf("imported %zu rows into %s\n", library->CursorSize(), library->FileName().c_str());
  return 0;
}

// Writes one line a row with tabs between the columns, in this order: id, title, price, coupon
// price, minimum price, rate, 1 or 0 for tmall, URL. The cursor is walked between BeginReading and
// EndReading.
void PrintRows(TGoodCoupons& library) {
  library.BeginReading();
  std::string lines;
  for (library.First(); !library.Eof(); library.Next()) {
    TGoodCoupon c;
    // A row that cannot be read is left out, and the loop still moves on to the next.
    if (!library.ReadCurrent(c)) continue;
    lines += std::to_string(c.id) + "\t" + c.title + "\t" + c.price.ToText() + "\t" +
             c.couponPrice.ToText() + "\t" + c.couponMinPrice.ToText() + "\t" + c.rate.ToText() +
             "\t" + (c.tmall ? "1" : "0") + "\t" + c.URL + "\n";
    // Written out in portions of about 64 KiB, so that a large library is not gathered in memory
    // as one string.
    if (lines.size() >= 64 * 1024) {
      WriteAnsi(lines);
      lines.clear();
    }
  }
  library.EndReading();
  WriteAnsi(lines);
}

int CouponsCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  if (args.empty()) throw UsageError("needs search or cards");
  // The first argument is taken as the action before any option is looked for, so it has to stand
  // ahead of them.
  const std::string what = args.front();
  args.erase(args.begin());
  std::unique_ptr<TGoodCoupons> library = OpenLibrary(context, args);
  const std::string category = TakeOption(args, "--category", "");
  const long long batch = NumberOption(args, "--batch", 1, 1, INT32_MAX);
  const bool shell = TakeFlag(args, "--shell");
  std::string keywords;
  // What the options leave is joined with single spaces, so separate words and one quoted phrase
  // give the same search text.
  for (const std::string& a : args) keywords += (keywords.empty() ? "" : " ") + a;

  // Whether the library has its table, without reading its rows.
  if (!library->Open("select id from coupons where 0")) {
    // Open fails for a damaged file as well as for a missing table, and the user needs a different
    // message for each.
    if (library->FileDamaged()) {
      throw Failure("the library " + library->FileName() +
                    " is damaged; an update (import) will rebuild it");
    }
    throw Failure("the library " + library->FileName() + " has no coupons yet");
  }
  if (!category.empty()) {
    if (!keywords.empty()) throw UsageError("give keywords or --category, not both");
    int tag = static_cast<int>(ParseNumber(category, "--category", 0, INT32_MAX));
    if (!ApplyCouponCategory(*library, tag))
      throw UsageError("no category has the tag " + category);
  } else {
    // With neither keywords nor a category this searches for the empty text.
    library->Search(Utf8ToAnsiText(keywords));
  }
  if (what == "search") {
    PrintRows(*library);
    return 0;
  }
  if (what != "cards") throw UsageError("needs search or cards, not " + what);
  // The feed reports to a view, but this command only needs the markup that LoadMore returns, so
  // every notification is ignored.
  struct NoView : CouponFeedView {
    void SetStatusLabel(int, const std::string&) override {}
    void ShowDownloadPage(bool) override {}
    void SetProgress(bool, int64_t, int64_t) override {}
    void Rebuild() override {}
  } view;
  TCouponFeed feed(*library, view);
  std::string html;
  library->First();
  // Each round replaces html: --batch 3 loads three times and prints the third result alone. The
  // lower bound of 1 ensures at least one load.
  for (long long i = 0; i < batch; ++i) html = feed.LoadMore();
  WriteAnsi((shell ? CouponPageShell() + "\n" : std::string()) + html + "\n");
  return 0;
}

}  // namespace

// The help text takes its retry count and time limit from the constants themselves, so it follows
// when they change; the time is divided by 1000 to show seconds.
void AddCouponCommands(std::vector<Command>& commands) {
  commands.push_back({"download",
                      "URL FILE [--threads N] [--block BYTES] [--retries N] [--cookie-file FILE] "
                      "[--referer URL] [--trace] [--quiet]",
                      "downloads URL into FILE in parallel blocks; a failed block is tried "
                      "again after growing pauses, up to N times (" +
                          std::to_string(kCouponDownloadRetries) + ") within " +
                          std::to_string(TDownload::kDownloadRetry.totalTime.count() / 1000) +
                          " s; progress on standard error",
                      DownloadCommand});
  commands.push_back({"import", "FILE --library DIR [--user ID] [--quiet]",
                      "imports a coupon-export spreadsheet into the coupon library DIR/ID.cdb",
                      ImportCommand});
  commands.push_back({"coupons",
                      "search|cards [KEYWORDS...] [--category TAG] --library DIR [--user ID] "
                      "[--batch N] [--shell]",
                      "search: the library's rows for the keywords (or a category tag), one a "
                      "line; cards: the markup of a batch of 20 cards (--shell: the page first)",
                      CouponsCommand});
}

}  // namespace ravonde::cli
