// The segmented downloader against curl (one connection) and aria2c -x5 -s5 -k1M on the same
// 65,535-row export from the platform simulator on loopback: once as fast as loopback goes, where
// one stream is as quick as five, and once with every connection limited in rate, where five
// connections must show. Each figure is the best of a few runs; prints ratios, asserts nothing.
#include <cstdio>
#include <string>

#include "base/ui_dispatcher.h"
#include "coupon_bench_support.h"
#include "coupons/download.h"
#include "support/test_context.h"

namespace {

using namespace coupon_bench;

bool OurDownload(const std::string& url, const fs::path& target) {
  static ravonde::testing::TestContext test;
  bool done = false;
  ravonde::TDownload download(test.context);
  download.OnDownloaded = [&](ravonde::TDownload&) { done = true; };
  download.SetURL(url);
  download.SetFileName(target.string());
  download.Start();
  test.ui.PumpUntil([&] { return download.Ended(); }, 600000);
  return done;
}

struct Figures {
  double ours, curl, aria2;
};

Figures Measure(const Simulator& sim, const fs::path& source, int runs) {
  const std::string url = sim.ExportUrl();
  const fs::path work = BenchFolder();
  const std::string expected = ReadFile(source);
  auto check = [&](const fs::path& file, const char* who) {
    if (ReadFile(file) != expected) std::printf("  !! %s's file differs from the source\n", who);
    fs::remove(file);
  };
  Figures f{};
  f.ours = BestMilliseconds(runs, [&] { OurDownload(url, work / "ours.xls"); });
  check(work / "ours.xls", "ours");
  f.curl = BestMilliseconds(runs, [&] {
    RunQuietly({"curl", "-sf", "-o", (work / "curl.xls").string(), url});
  });
  check(work / "curl.xls", "curl");
  f.aria2 = BestMilliseconds(runs, [&] {
    RunQuietly({"aria2c", "-q", "-x5", "-s5", "-k1M", "--allow-overwrite=true",
                "--auto-file-renaming=false", "-d", work.string(), "-o", "aria2.xls", url});
  });
  check(work / "aria2.xls", "aria2c");
  return f;
}

void Print(const char* title, const Figures& f) {
  std::printf("%s\n", title);
  std::printf("  ours (5 x 256 KiB blocks) %8.1f ms\n", f.ours);
  std::printf("  curl (1 connection)       %8.1f ms   ours / curl   = %.2f\n", f.curl,
              f.ours / f.curl);
  std::printf("  aria2c -x5 -s5 -k1M       %8.1f ms   ours / aria2c = %.2f\n", f.aria2,
              f.ours / f.aria2);
}

}  // namespace

int main() {
  fs::path source = LargeExport();
  Simulator sim;
  sim.Control("/control/scenario",
              "{\"name\":\"coupon-export\",\"params\":{\"file\":\"" + source.string() + "\"}}");
  std::printf("download of %s (%ju bytes) from the simulator on loopback\n",
              source.filename().c_str(), static_cast<uintmax_t>(fs::file_size(source)));
  Print("plain", Measure(sim, source, 3));
  constexpr int kRate = 8 << 20;
  sim.Control("/control/scenario", "{\"name\":\"export-throttle\",\"params\":{\"bytesPerSecond\":" +
                                       std::to_string(kRate) + "}}");
  Print("every connection limited to 8 MiB/s", Measure(sim, source, 1));
  return 0;
}
