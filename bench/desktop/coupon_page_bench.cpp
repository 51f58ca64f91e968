// The coupon library page with a library of 65,535 rows, in the real window on a virtual display:
// the time from a category click to its first 20 cards painted, from a scroll to the next 20
// painted, the window's import of the export against ravonde-cli import of it, a category click
// during that import, and the memory of the program and of its page's renderer. Prints; asserts
// nothing.
#include <dirent.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../coupon_bench_support.h"
#include "alimama/alimama.h"
#include "app/pages/coupon_library_page.h"
#include "app/session.h"
#include "coupons/coupon_import.h"
#include "desktop/application.h"
#include "platform/fake/recording_shell.h"
#include "store/good_coupons.h"
#include "ui/main_window.h"
#include "ui/pages/coupon_library_page.h"
#include "under_xvfb.h"

namespace {

using namespace coupon_bench;

// Processes events until done() holds; the milliseconds it took, or -1 after 60 s. It sleeps
// between events, as the program's event loop does: a spinning wait would take a core from the
// import's threads.
double WaitMs(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  QTimer wake;
  wake.start(1);
  while (!done()) {
    if (timer.elapsed() > 60000) return -1;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QVariant RunJavaScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  WaitMs([&] { return done; });
  return result;
}

// True once the page holds `cards` cards, laid out and through one frame of painting.
bool CardsPainted(QWebEnginePage* page, int cards) {
  const QString script = QString(
                             "(function(){var n=document.querySelectorAll('.itemDiv').length;"
                             "if(n<%1)return false;if(window.benchFrame===n)return true;"
                             "document.body.offsetHeight;requestAnimationFrame(function()"
                             "{window.benchFrame=n;});return false;})()")
                             .arg(cards);
  return RunJavaScript(page, script).toBool();
}

bool CardsThere(QWebEnginePage* page, int cards) {
  return RunJavaScript(page, "document.querySelectorAll('.itemDiv').length").toInt() >= cards;
}

// Clicks a category label, `timer` started at the click, and waits until the page was rebuilt
// with its first cards; the number of cards waited for.
int ClickCategory(QWebEnginePage* web, ravonde::ClickLabel& label, ravonde::TGoodCoupons& library,
                  QElapsedTimer& timer) {
  RunJavaScript(web,
                "window.benchFrame=-1;document.body.insertAdjacentHTML('beforeend',"
                "'<i id=\"old\"></i>');1");
  timer.start();
  emit label.OnClick(&label);
  const int expected = static_cast<int>(std::min<size_t>(20, library.CursorSize()));
  WaitMs([&] {
    return RunJavaScript(web, "document.getElementById('old')===null").toBool() &&
           CardsThere(web, expected);
  });
  return expected;
}

// Kilobytes of a /proc status line ("VmHWM:", "VmRSS:") of a process; 0 when unknown.
long StatusKb(pid_t pid, const char* key) {
  std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}

// The browser engine's processes (its renderers are forked by its zygote): every descendant of
// this one.
std::vector<pid_t> Descendants() {
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    int parent = 0;
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1) {
      parents.emplace_back(pid, parent);
    }
  }
  closedir(proc);
  std::vector<pid_t> found = {getpid()};
  for (size_t i = 0; i < found.size(); ++i) {
    for (auto [pid, parent] : parents) {
      if (parent == found[i]) found.push_back(pid);
    }
  }
  found.erase(found.begin());
  return found;
}

void PrintMemory(const char* when) {
  long children = 0, childrenPeak = 0;
  for (pid_t child : Descendants()) {
    children += StatusKb(child, "VmRSS:");
    childrenPeak += StatusKb(child, "VmHWM:");
  }
  std::printf(
      "memory %-28s program %6ld MiB (peak %6ld MiB), engine processes %6ld MiB (peaks %6ld MiB)\n",
      when, StatusKb(getpid(), "VmRSS:") / 1024, StatusKb(getpid(), "VmHWM:") / 1024,
      children / 1024, childrenPeak / 1024);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// "id\ttitle\n" of every row of a library, in id order.
std::string StoredRows(const ravonde::Context& context, const fs::path& folder) {
  ravonde::TGoodCoupons library(context, 1, folder.string() + "/");
  library.Open("select id from coupons order by id");
  std::string rows;
  for (library.First(); !library.Eof(); library.Next()) {
    ravonde::TGoodCoupon coupon;
    if (library.ReadCurrent(coupon)) rows += std::to_string(coupon.id) + "\t" + coupon.title + "\n";
  }
  return rows;
}

// The window's import as the page's update runs it once the export is downloaded: its progress
// in the status area, the page rebuilt at its end. `during` runs on the user-interface thread
// while the import runs; the milliseconds to the rebuilt page.
double WindowImport(
    ravonde::TGoodCoupons& library, ravonde::CouponLibraryPage& page, const fs::path& xls,
    const std::function<void(const ravonde::TCouponImporter& importer)>& during = {}) {
  ravonde::TCouponFeed feed(library, page);
  ravonde::TCouponImporter importer(library);
  bool complete = false;
  importer.OnImportWork = [&](ravonde::TCouponImporter&, int64_t done, int64_t total) {
    feed.pOnImportWork(done, total);
  };
  importer.OnImportComplete = [&](ravonde::TCouponImporter&) {
    feed.pOnImportComplete();
    complete = true;
  };
  QElapsedTimer timer;
  timer.start();
  if (!importer.Import(xls.string())) return -1;
  while (importer.Importing() && during) during(importer);
  WaitMs([&] { return complete && !importer.Importing(); });
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_desktop::UnderXvfb()) return bench_desktop::RunUnderXvfb(argv);
  const fs::path xls = LargeExport();
  const fs::path folder = BenchFolder() / ("page-" + std::to_string(getpid()));
  fs::create_directories(folder);
  setenv("HOME", folder.c_str(), 1);

  ravonde::PrepareProcess();
  ravonde::RavondeApplication app(argc, argv);
  const ravonde::BuildSettings settings = ravonde::LoadProcessSettings();
  ravonde::InstallDesktopServices(app, settings);
  ravonde::Session session;
  ravonde::RecordingShell shell;
  const ravonde::Context context = ravonde::DesktopContext(session, settings, shell);
  session.Alimama = std::make_unique<ravonde::TAlimama>(context);
  session.Alimama->User.SignedIn = true;

  // The import runs as a program of its own, as the library arrives in the window: its memory
  // is not the page's.
  const fs::path cli =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/cli/ravonde-cli";
  if (RunQuietly({cli.string(), "import", xls.string(), "--library", folder.string(), "--user", "1",
                  "--quiet"}) != 0) {
    std::fprintf(stderr, "the import failed\n");
    return 1;
  }
  session.GoodCoupons = std::make_unique<ravonde::TGoodCoupons>(context, 1, folder.string() + "/");
  ravonde::TGoodCoupons& library = *session.GoodCoupons;
  library.Search("");
  std::printf("library: %zu rows\n", library.CursorSize());
  for (int tag : {0, 1, 101}) {
    std::printf("the library's query of category %3d alone: %8.1f ms\n", tag,
                BestMilliseconds(3, [&] { ravonde::ApplyCouponCategory(library, tag); }));
  }

  auto form = std::make_unique<ravonde::TForm_Main>(context, *session.Alimama);
  form->show();
  form->ShowPage(ravonde::kPageGoodCoupon);
  ravonde::CouponLibraryPage& page = *form->PageGoodCoupon;
  QWebEnginePage* web = page.WebBrowser4->page();
  page.pInitGcd();
  std::printf("first page, from the window:   %8.1f ms to 20 cards\n",
              WaitMs([&] { return CardsPainted(web, 20); }));
  PrintMemory("with the library open");

  std::vector<double> clicks, clicksInDocument;
  for (int round = 0; round < 3; ++round) {
    for (ravonde::ClickLabel* label : page.CategoryLabels) {
      QElapsedTimer timer;
      const int expected = ClickCategory(web, *label, library, timer);
      clicksInDocument.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      WaitMs([&] { return CardsPainted(web, expected); });
      clicks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      if (round == 0) {
        std::printf("category %-10s %6zu rows: %8.1f ms in the document, %8.1f ms painted\n",
                    label->text().toUtf8().constData(), library.CursorSize(),
                    clicksInDocument.back(), clicks.back());
      }
    }
  }
  std::printf("category click to the first 20 in the document: median %.1f ms, worst %.1f ms\n",
              Median(clicksInDocument),
              *std::max_element(clicksInDocument.begin(), clicksInDocument.end()));
  std::printf(
      "category click to the first 20 painted: median %.1f ms, worst %.1f ms (%zu clicks)\n",
      Median(clicks), *std::max_element(clicks.begin(), clicks.end()), clicks.size());

  // The reference: the browser engine alone, given the same 20 cards' markup ready made (the
  // last category's, as the page holds it) in the same document.
  const QString markup = RunJavaScript(web, "document.body.innerHTML").toString();
  const QByteArray literal = QJsonDocument(QJsonArray{markup}).toJson(QJsonDocument::Compact);
  const QString insert = QStringLiteral("document.body.insertAdjacentHTML('beforeend',%1);1")
                             .arg(QString::fromUtf8(literal.mid(1, literal.size() - 2)));
  std::vector<double> floors;
  for (int round = 0; round < 27; ++round) {
    RunJavaScript(web, "window.benchFrame=-1;document.body.innerHTML='';1");
    QElapsedTimer timer;
    timer.start();
    RunJavaScript(web, insert);
    WaitMs([&] { return CardsPainted(web, 20); });
    floors.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("reference, the same 20 cards' markup put in and painted: median %.1f ms\n",
              Median(floors));
  std::printf("category click to 20 painted, ours / reference (medians): %.2f\n",
              Median(clicks) / Median(floors));

  // The window's import against the command-line tool's, the same export into a library of the
  // same kind, the sides taking turns: the tool as a process from its start to its exit, the
  // window's from the start of its import to the page rebuilt (the download is not part of it).
  const fs::path cliFolder = folder / "cli";
  fs::create_directories(cliFolder);
  long cliPeakKb = 0;
  const long programPeakBefore = StatusKb(getpid(), "VmHWM:");
  std::vector<Timing> imports =
      Race({[&] { WindowImport(library, page, xls); },
            [&] {
              long peak = 0;
              RunQuietly({cli.string(), "import", xls.string(), "--library", cliFolder.string(),
                          "--user", "1", "--quiet"},
                         &peak);
              cliPeakKb = std::max(cliPeakKb, peak);
            }},
           2);
  const bool sameRows = StoredRows(context, folder) == StoredRows(context, cliFolder) &&
                        !StoredRows(context, cliFolder).empty();
  std::printf(
      "import of %zu rows, cold / warm (median of 2) ms: window %.1f / %.1f, "
      "ravonde-cli import %.1f / %.1f; same rows: %s\n",
      library.CursorSize(), imports[0].cold, imports[0].Warm(), imports[1].cold, imports[1].Warm(),
      sameRows ? "yes" : "NO");
  std::printf("import, ours (window) / reference (ravonde-cli import): cold %.2f, warm %.2f\n",
              imports[0].cold / imports[1].cold, imports[0].Warm() / imports[1].Warm());
  std::printf(
      "import peak memory: window program %ld MiB (%ld MiB before its imports), "
      "ravonde-cli %ld MiB\n",
      StatusKb(getpid(), "VmHWM:") / 1024, programPeakBefore / 1024, cliPeakKb / 1024);

  // Category clicks while the window imports, against the same clicks without an import.
  std::vector<double> clicksImporting;
  size_t next = 0;
  WindowImport(library, page, xls, [&](const ravonde::TCouponImporter& importer) {
    QElapsedTimer timer;
    ClickCategory(web, *page.CategoryLabels[next++ % page.CategoryLabels.size()], library, timer);
    if (importer.Importing())
      clicksImporting.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  });
  std::printf(
      "category click to the first 20 in the document during an import: median %.1f ms, "
      "worst %.1f ms (%zu clicks)\n",
      Median(clicksImporting),
      clicksImporting.empty() ? 0.0
                              : *std::max_element(clicksImporting.begin(), clicksImporting.end()),
      clicksImporting.size());
  std::printf("category click, during an import / without one (medians): %.2f\n",
              Median(clicksImporting) / Median(clicksInDocument));

  emit page.CategoryLabels[0]->OnClick(page.CategoryLabels[0]);
  WaitMs([&] { return CardsPainted(web, 20); });
  std::vector<double> scrolls, inDocument;
  for (int cards = 40; cards <= 2000; cards += 20) {
    QElapsedTimer timer;
    timer.start();
    RunJavaScript(web, "window.scrollTo(0,document.scrollingElement.scrollHeight);1");
    WaitMs([&] { return CardsThere(web, cards); });
    inDocument.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    WaitMs([&] { return CardsPainted(web, cards); });
    scrolls.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (cards == 1000) PrintMemory("after scrolling to 1000 cards");
  }
  std::printf("scroll to the 20 more in the document: median %.1f ms, worst %.1f ms\n",
              Median(inDocument), *std::max_element(inDocument.begin(), inDocument.end()));
  std::printf("scroll to the 20 more painted: median %.1f ms, worst %.1f ms (%zu scrolls)\n",
              Median(scrolls), *std::max_element(scrolls.begin(), scrolls.end()), scrolls.size());
  std::printf("scroll to 20 more painted, ours / reference (medians): %.2f\n",
              Median(scrolls) / Median(floors));
  PrintMemory("after scrolling to 2000 cards");

  form->ForcedClose = true;
  form->close();
  form.reset();
  session.GoodCoupons.reset();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
