// The segmented download as a whole process (ravonde-cli download) against curl (one connection)
// and aria2c -x5 -s5 -k1M, also whole processes, on the same file from the platform simulator on
// loopback: once as fast as loopback goes, where one stream is as quick as five, and once with
// every connection limited in rate, where five connections must show. Every downloaded file is
// compared with the source. Cold is each side's first run, warm the median of the runs after it,
// the sides taking turns; ratios are ours / reference.
#include <cstdio>
#include <string>

#include "coupon_bench_support.h"

namespace {

using namespace coupon_bench;

bool Measure(const Simulator& sim, const fs::path& source, int warmRuns, const char* title) {
  const std::string url = sim.ExportUrl();
  const fs::path work = BenchFolder();
  const std::string cli = BuiltProgram("tools/cli/ravonde-cli").string();
  std::vector<Timing> t = Race(
      {[&] {
         RunQuietly({cli, "download", url, (work / "ours.xls").string(), "--quiet"});
       },
       [&] {
         RunQuietly({"curl", "-sf", "-o", (work / "curl.xls").string(), url});
       },
       [&] {
         RunQuietly({"aria2c", "-q", "-x5", "-s5", "-k1M", "--allow-overwrite=true",
                     "--auto-file-renaming=false", "-d", work.string(), "-o", "aria2.xls", url});
       }},
      warmRuns);
  const std::string expected = ReadFile(source);
  bool allSame = true;
  auto same = [&](const char* file) {
    bool equal = ReadFile(work / file) == expected;
    fs::remove(work / file);
    allSame &= equal;
    return equal ? "yes" : "NO";
  };
  std::printf("%s, cold / warm (median of %d) ms\n", title, warmRuns);
  std::printf("  ours (5 x 256 KiB blocks) %8.1f / %8.1f   same file: %s\n", t[0].cold, t[0].Warm(),
              same("ours.xls"));
  std::printf(
      "  curl (1 connection)       %8.1f / %8.1f   ours / curl   = %.2f / %.2f   "
      "same file: %s\n",
      t[1].cold, t[1].Warm(), t[0].cold / t[1].cold, t[0].Warm() / t[1].Warm(), same("curl.xls"));
  std::printf(
      "  aria2c -x5 -s5 -k1M       %8.1f / %8.1f   ours / aria2c = %.2f / %.2f   "
      "same file: %s\n",
      t[2].cold, t[2].Warm(), t[0].cold / t[2].cold, t[0].Warm() / t[2].Warm(), same("aria2.xls"));
  return allSame;
}

}  // namespace

int main() {
  fs::path source = LargeExport();
  Simulator sim;
  sim.Control("/control/scenario",
              "{\"name\":\"coupon-export\",\"params\":{\"file\":\"" + source.string() + "\"}}");
  std::printf("download of %s (%ju bytes) from the simulator on loopback, whole processes\n",
              source.filename().c_str(), static_cast<uintmax_t>(fs::file_size(source)));
  bool same = Measure(sim, source, 5, "plain");
  constexpr int kRate = 8 << 20;
  sim.Control("/control/scenario", "{\"name\":\"export-throttle\",\"params\":{\"bytesPerSecond\":" +
                                       std::to_string(kRate) + "}}");
  same &= Measure(sim, source, 2, "every connection limited to 8 MiB/s");
  return same ? 0 : 1;
}
