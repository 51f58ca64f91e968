// Finds every link in ~10 MB of promotional texts with the link pattern, through RegexMatchAll
// and through Python's re over the same bytes in the same run, and prints both times, both
// counts and the ratio.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/regex.h"
#include "bench_random.h"

namespace {

using ravonde::bench::Random;

using ravonde::Ansi;

constexpr const char* kLinkPattern =
    R"((http|ftp|https):\/\/[\w\-_]+(\.[\w\-_]+)+([\w\-\.,@?^=%&:/~\+#]*[\w\-\@?^=%&amp;/~\+#])?)";
// A lower bound in converted bytes; the corpus passes it by up to one chunk of posts.
constexpr size_t kCorpusBytes = 10 * 1024 * 1024;
// Also handed to the Python script, so both sides take their best time from equally many runs.
constexpr int kRuns = 3;

// A link of one of the kinds a promotional text carries.
std::string Link(Random& r) {
  switch (r.Below(8)) {
    case 0:
      return "https://item.taobao.com/item.htm?id=" + r.Digits(12);
    case 1:
      return "https://detail.tmall.com/item.htm?spm=a230r.1.14.6." + r.Digits(5) +
             "&id=" + r.Digits(12) + "&ns=1";
    case 2:
      return "https://s.click.taobao.com/t?e=m%3D2%26s%3D" + r.Alnum(40) +
             "%3D%3D&pvid=" + r.Digits(8);
    case 3:
      return "https://uland.taobao.com/coupon/edetail?e=" + r.Alnum(30) +
             "&activityId=" + r.Hex(32) + "&itemId=" + r.Digits(12) + "&src=tkm";
    case 4:
      return "https://shop.m.taobao.com/shop/coupon.htm?activity_id=" + r.Hex(32) +
             "&seller_id=" + r.Digits(10);
    case 5:
      return "https://taoquan.taobao.com/coupon/unify_apply.htm?sellerId=" + r.Digits(10) +
             "&activityId=" + r.Hex(32);
    // ';' is only in the pattern's last class, so a match on this kind ends with the first "&amp;"
    // and leaves seller_id out.
    case 6:
      return "http://taoquan.taobao.com/coupon/unify_apply_result_tmall.htm?activity_id=" +
             r.Hex(32) + "&amp;seller_id=" + r.Digits(10) + "&amp;";
    default:
      return "https://m.tb.cn/h." + r.Alnum(7) + "?sm=" + r.Hex(6);
  }
}

// One promotional text, in UTF-8.
std::string Post(Random& r) {
  static const char* const kTitles[] = {
      "【天猫】夏季新款雪纺连衣裙女中长款", "【淘宝】网红同款纯棉短袖T恤男宽松",
      "【聚划算】家用大容量电饭煲智能预约", "【爆款】儿童益智积木玩具拼装套装",
      "【新品】无线蓝牙耳机运动降噪超长续航"};
  static const char* const kLines[] = {
      "原价", "券后价", "领券下单立减",        "限时抢购，手慢无！", "复制这段话打开手机淘宝",
      "月销", "包邮",   "点击链接领取优惠券："};
  static const char* const kEmoji[] = {"😀", "🔥", "👉", "🎁", "💰", ""};
  std::string post = kTitles[r.Below(5)];
  post += kEmoji[r.Below(6)];
  post += "\r\n";
  // Three to seven lines per post.
  int lines = 3 + static_cast<int>(r.Below(5));
  for (int i = 0; i < lines; ++i) {
    post += kLines[r.Below(8)];
    switch (r.Below(5)) {
      case 0:
        post += r.Digits(2) + "." + r.Digits(1) + "元";
        break;
      case 1:
        post += "【剩余" + r.Digits(2) + "张】";
        break;
      case 2:
        post += "￥" + r.Alnum(10) + "￥";
        break;
      // Values 3 and 4 both land here, so two of the five choices put a link in the line.
      default:
        post += Link(r);
        break;
    }
    post += kEmoji[r.Below(6)];
    // Neither separator is in the pattern's character classes, so a match cannot run on into the
    // next line.
    post += r.Below(3) == 0 ? " " : "\r\n";
  }
  return post + "\r\n";
}

std::string Corpus() {
  Random r;
  std::string corpus;
  // The size is checked after conversion, once per 200 posts.
  while (corpus.size() < kCorpusBytes) {
    std::string chunk;
    for (int i = 0; i < 200; ++i) chunk += Post(r);
    corpus += Ansi(chunk);
  }
  return corpus;
}

// Takes the CRC so far and returns the new one, starting from 0. The inversions on entry and exit
// cancel between calls, so feeding the links one by one equals one pass over them all, as with
// zlib.crc32 in the script.
uint32_t Crc32(uint32_t crc, const std::string& bytes) {
  crc = ~crc;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Count, total length and CRC-32 of the matches, each followed by a line feed.
struct Summary {
  size_t count = 0;
  // Link bytes alone; the line feed goes only into the CRC, where it marks the boundary between
  // links.
  size_t bytes = 0;
  uint32_t crc = 0;
  double seconds = 0;
};

Summary OurRun(const std::string& corpus) {
  Summary best;
  ravonde::RegexMatchAll("warm-up http://a.b/c", kLinkPattern);  // compiles the pattern
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    // The timed span includes building the vector of strings, as Python's includes building its
    // list.
    std::vector<std::string> links = ravonde::RegexMatchAll(corpus, kLinkPattern);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first run must always be taken, since seconds starts at 0 and no run would be below it.
    if (run == 0 || seconds < best.seconds) best.seconds = seconds;
    // Summed up after the clock has stopped, and only once.
    if (run == 0) {
      best.count = links.size();
      for (const std::string& link : links) {
        best.bytes += link.size();
        best.crc = Crc32(best.crc, link + "\n");
      }
    }
  }
  return best;
}

// Arguments are corpus, pattern and run count. It compiles before timing and prints the four
// fields that PythonRun scans, in that order.
constexpr const char* kPythonScript = R"(import re, sys, time, zlib
data = open(sys.argv[1], 'rb').read()
pattern = re.compile(open(sys.argv[2], 'rb').read(), re.DOTALL)
best = None
for run in range(int(sys.argv[3])):
    start = time.perf_counter()
    links = [m.group(0) for m in pattern.finditer(data)]
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
crc = 0
for link in links:
    crc = zlib.crc32(link + b'\n', crc)
print(len(links), sum(map(len, links)), crc, best)
)";

// False when the folder, the process, its output or its exit status fails; result may then be
// partly filled.
bool PythonRun(const std::string& corpus, Summary& result) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the X's, so it needs a modifiable string.
  std::string folderTemplate = (fs::temp_directory_path() / "regex-bench-XXXXXX").string();
  if (mkdtemp(folderTemplate.data()) == nullptr) return false;
  fs::path folder = folderTemplate;
  auto write = [&](const char* name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so each file is complete before
    // Python starts.
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  write("corpus.bin", corpus);
  write("pattern.bin", kLinkPattern);
  write("find_links.py", kPythonScript);
  std::string command = "python3 '" + (folder / "find_links.py").string() + "' '" +
                        (folder / "corpus.bin").string() + "' '" +
                        (folder / "pattern.bin").string() + "' " + std::to_string(kRuns);
  bool ok = false;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    unsigned long long count = 0, bytes = 0, crc = 0;
    ok = std::fscanf(pipe, "%llu %llu %llu %lf", &count, &bytes, &crc, &result.seconds) == 4;
    result.count = count;
    result.bytes = bytes;
    result.crc = static_cast<uint32_t>(crc);
    // pclose stands first so that the child is waited for even when the scan failed.
    ok = pclose(pipe) == 0 && ok;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok;
}

}  // namespace

int main() {
  std::string corpus = Corpus();
  std::printf("corpus: %zu bytes of ANSI text (%s), best of %d runs each\n", corpus.size(),
              ravonde::AnsiCodePage().c_str(), kRuns);

  Summary ours = OurRun(corpus);
  std::printf("RegexMatchAll (PCRE2): %.3f s, %zu links, %zu bytes, crc %08x\n", ours.seconds,
              ours.count, ours.bytes, ours.crc);

  Summary python;
  if (!PythonRun(corpus, python)) {
    std::printf("python3 re: did not run; no ratio\n");
    return 1;
  }
  std::printf("python3 re (bytes):    %.3f s, %zu links, %zu bytes, crc %08x\n", python.seconds,
              python.count, python.bytes, python.crc);

  // Checked before the ratio, since the times compare only if both engines found the same links.
  if (ours.count != python.count || ours.bytes != python.bytes || ours.crc != python.crc) {
    std::printf("!!! MISMATCH: the two engines found different links !!!\n");
    return 1;
  }
  // Above 1 means RegexMatchAll is faster: 3.0 s against 0.5 s prints 6.00.
  std::printf("ratio: python3 re / RegexMatchAll = %.2f\n", python.seconds / ours.seconds);
  return 0;
}
