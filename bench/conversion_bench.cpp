// The program's own work per conversion, apart from the network: cleaning a promotional text,
// finding its links, putting a new link in place of each whole link, and building the three
// clipboard payloads. Runs over a corpus of texts through the core and, for reference, through
// the same steps written with Python's re and bytes in the same run; prints texts per second of
// both, checks that both made the same payloads, and prints the ratio. Then the cleaning step
// alone on the same texts: the yen-sign rules, and the same with the token table of the
// enhanced recognition before them, on the corpus and on texts of a typical 1 KB.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "alimama/alimama.h"
#include "base/codepage.h"
#include "bench_random.h"
#include "conversion/text_steps.h"
#include "conversion/token_patterns.h"
#include "platform/fake/memory_clipboard.h"
#include "sending/qq_rich_edit.h"

namespace {

using ravonde::bench::Random;

using ravonde::Ansi;

constexpr int kTexts = 20000;
constexpr int kRuns = 3;

std::string Link(Random& r) {
  switch (r.Below(6)) {
    case 0:
      return "https://item.taobao.com/item.htm?id=" + r.Digits(12);
    case 1:
      return "https://detail.tmall.com/item.htm?spm=a230r.1.14.6." + r.Digits(5) +
             "&id=" + r.Digits(12);
    case 2:
      return "https://s.click.taobao.com/t?e=m%3D2%26s%3D" + r.Alnum(40);
    case 3:
      return "https://shop.m.taobao.com/shop/coupon.htm?activity_id=" + r.Hex(32) +
             "&seller_id=" + r.Digits(10);
    case 4:
      return "https://uland.taobao.com/coupon/edetail?activityId=" + r.Hex(32) +
             "&itemId=" + r.Digits(12) + "&src=tkm";
    default:
      return "https://m.tb.cn/h." + r.Alnum(7);
  }
}

// One promotional text as people post them: a title, prices, notes, tokens and two to four
// links, one of them now and then written twice.
std::string Post(Random& r) {
  static const char* const kTitles[] = {
      "【天猫】夏季新款雪纺连衣裙女中长款", "【淘宝】网红同款纯棉短袖T恤男宽松",
      "【聚划算】家用大容量电饭煲智能预约", "【新品】无线蓝牙耳机运动降噪超长续航"};
  static const char* const kEmoji[] = {"😀", "🔥", "👉", "🎁", ""};
  std::string post = kTitles[r.Below(4)];
  post += kEmoji[r.Below(5)];
  post += "\r\n原价" + r.Digits(2) + "." + r.Digits(1) + "元，券后" + r.Digits(2) + "元\r\n";
  std::string first = Link(r);
  post += "领券：" + first + "【剩余" + r.Digits(3) + "张】\r\n";
  int more = 1 + static_cast<int>(r.Below(3));
  for (int i = 0; i < more; ++i) post += "下单：" + Link(r) + kEmoji[r.Below(5)] + "\r\n";
  if (r.Below(4) == 0) post += "再发一次：" + first + "\r\n";
  post += "复制这段话￥" + r.Alnum(10) + "￥打开手机淘宝";
  // Every other text also carries a token in one of the other forms.
  static const char* const kForms[][2] = {{"€", "€"},
                                          {"(￥", "￥)/:/"},
                                          {"$", "$://"},
                                          {"👈₴", "₴👉"},
                                          {"(", ")"},
                                          {"CZ0001 ", " "},
                                          {"5覆👋ZHI7$", "$:// HU7709,打開/"},
                                          {"🎵", "📲"},
                                          {"（￥", " "},
                                          {"8/", "//"},
                                          {"0_0(", "(/"},
                                          {"4$ CZ321 ", "$/"}};
  if (r.Below(2) == 0) {
    const auto& form = kForms[r.Below(std::size(kForms))];
    post += std::string("\r\n") + form[0] + r.Alnum(6) + r.Digits(5) + form[1];
  }
  return Ansi(post);
}

std::vector<std::string> Corpus() {
  Random r;
  std::vector<std::string> texts;
  for (int i = 0; i < kTexts; ++i) texts.push_back(Post(r));
  return texts;
}

// The new link of the i-th link of a text: what a promotion link looks like.
std::string NewLink(size_t index) {
  return "https://s.click.taobao.com/t?e=rv" + std::to_string(index) + "&pid=mm_1_2_3";
}

uint32_t Crc32(uint32_t crc, const std::string& bytes) {
  crc = ~crc;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct Summary {
  uint32_t crc = 0;
  size_t bytes = 0;
  double seconds = 0;
};

// One conversion's text work, as Conved does it with the links' new texts at hand.
void Convert(const std::string& source, ravonde::TQQRichEdit& rich) {
  std::string text = ravonde::CleanBeforeConversion(source);
  const ravonde::TLinks links = ravonde::TAlimama::FindLinks(text);
  std::unordered_set<std::string> done;
  for (size_t i = 0; i < links.size(); ++i) {
    if (!done.insert(links[i]).second) continue;
    text = ravonde::ReplaceLink(text, links[i], NewLink(i));
  }
  rich.SetText(text);
  rich.CopyToClipboard();
}

Summary OurRun(const std::vector<std::string>& texts) {
  ravonde::MemoryClipboard clipboard;
  ravonde::TQQRichEdit rich(clipboard);
  Summary best;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) Convert(text, rich);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run == 0 || seconds < best.seconds) best.seconds = seconds;
  }
  // The payloads, checked apart from the timing.
  for (const std::string& text : texts) {
    Convert(text, rich);
    for (const char* format :
         {ravonde::kClipboardText, ravonde::kClipboardQQRichEdit, ravonde::kClipboardHtml}) {
      std::string payload = clipboard.RawFormat(format).value_or("");
      best.crc = Crc32(best.crc, payload);
      best.bytes += payload.size();
    }
  }
  return best;
}

constexpr const char* kPythonScript = R"(import re, sys, time, zlib
texts = open(sys.argv[1], 'rb').read().split(b'\0')[:-1]
cp = sys.argv[2]
runs = int(sys.argv[3])
LINK = re.compile(rb'(http|ftp|https):\/\/[\w\-_]+(\.[\w\-_]+)+([\w\-\.,@?^=%&:/~\+#]*[\w\-\@?^=%&amp;/~\+#])?', re.DOTALL | re.ASCII)
REMAIN = re.compile('【剩余'.encode(cp) + rb'\d+' + '张】'.encode(cp), re.DOTALL | re.ASCII)
TOKEN = re.compile('￥'.encode(cp) + rb'[a-zA-Z0-9]{8,10}' + '￥'.encode(cp), re.DOTALL)

def replace_link(text, old, new):
    out = []
    pos = 0
    for m in LINK.finditer(text):
        if m.group(0) == old:
            out.append(text[pos:m.start()])
            out.append(new)
            pos = m.end()
    out.append(text[pos:])
    return b''.join(out)

def convert(source):
    text = TOKEN.sub(b'', REMAIN.sub(b'', source))
    seen = set()
    for i, m in enumerate(list(LINK.finditer(text))):
        link = m.group(0)
        if link in seen:
            continue
        seen.add(link)
        text = replace_link(text, link, b'https://s.click.taobao.com/t?e=rv%d&pid=mm_1_2_3' % i)
    qq = (b'<QQRichEditFormat><Info version="1001"></Info><EditElement type="0"><![CDATA[' +
          text + b']]></EditElement></QQRichEditFormat>')
    html = text.replace(b'\r\n', b'<br />').decode(cp).encode('utf-8')
    block = b'Version:0.9\r\nStartHTML:00000051\r\nEndHTML:%08d\r\n' % (51 + len(html)) + html + b'\0'
    return text + b'\0', qq, block

best = None
for run in range(runs):
    start = time.perf_counter()
    for t in texts:
        convert(t)
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
crc = 0
size = 0
for t in texts:
    for payload in convert(t):
        crc = zlib.crc32(payload, crc)
        size += len(payload)
print(crc, size, best)
)";

bool PythonRun(const std::vector<std::string>& texts, Summary& result) {
  namespace fs = std::filesystem;
  std::string folderTemplate = (fs::temp_directory_path() / "conversion-bench-XXXXXX").string();
  if (mkdtemp(folderTemplate.data()) == nullptr) return false;
  fs::path folder = folderTemplate;
  {
    std::ofstream corpus(folder / "corpus.bin", std::ios::binary);
    for (const std::string& text : texts) corpus << text << '\0';
    std::ofstream(folder / "convert.py", std::ios::binary) << kPythonScript;
  }
  std::string command = "python3 '" + (folder / "convert.py").string() + "' '" +
                        (folder / "corpus.bin").string() + "' '" + ravonde::AnsiCodePage() + "' " +
                        std::to_string(kRuns);
  bool ok = false;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    unsigned long long crc = 0, bytes = 0;
    ok = std::fscanf(pipe, "%llu %llu %lf", &crc, &bytes, &result.seconds) == 3;
    result.crc = static_cast<uint32_t>(crc);
    result.bytes = bytes;
    ok = pclose(pipe) == 0 && ok;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok;
}

}  // namespace

int main() {
  const std::vector<std::string> texts = Corpus();
  size_t bytes = 0;
  for (const std::string& text : texts) bytes += text.size();
  std::printf("corpus: %d promotional texts, %zu bytes of ANSI text (%s), best of %d runs each\n",
              kTexts, bytes, ravonde::AnsiCodePage().c_str(), kRuns);

  Summary ours = OurRun(texts);
  std::printf("core conversion steps: %.3f s, %.0f texts/s, payloads %zu bytes, crc %08x\n",
              ours.seconds, kTexts / ours.seconds, ours.bytes, ours.crc);

  Summary python;
  if (!PythonRun(texts, python)) {
    std::printf("python3 (re, bytes): did not run; no ratio\n");
    return 1;
  }
  std::printf("python3 (re, bytes):   %.3f s, %.0f texts/s, payloads %zu bytes, crc %08x\n",
              python.seconds, kTexts / python.seconds, python.bytes, python.crc);
  if (ours.crc != python.crc || ours.bytes != python.bytes) {
    std::printf("!!! MISMATCH: the two made different payloads !!!\n");
    return 1;
  }
  std::printf("ratio core / python3 = %.2f\n", ours.seconds / python.seconds);

  // The cleaning step alone, best of the runs: the yen-sign rules; the token table first.
  const ravonde::TokenTable table = ravonde::TokenTable::Default();
  auto clean = [&](const std::vector<std::string>& corpus, bool enhanced, size_t& removals,
                   size_t& left) {
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
      removals = 0;
      left = 0;
      auto start = std::chrono::steady_clock::now();
      for (const std::string& text : corpus) {
        std::vector<ravonde::TokenRemoval> removed;
        const std::string cleaned =
            ravonde::CleanBeforeConversion(enhanced ? table.Remove(text, removed) : text);
        removals += removed.size();
        left += cleaned.size();
      }
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (run == 0 || seconds < best) best = seconds;
    }
    return best;
  };
  size_t removals = 0, plainLeft = 0, enhancedLeft = 0;
  const double plain = clean(texts, false, removals, plainLeft);
  const double enhanced = clean(texts, true, removals, enhancedLeft);
  std::printf("cleaning, yen-sign rules:        %.3f s, %.0f texts/s, %zu bytes left\n", plain,
              kTexts / plain, plainLeft);
  std::printf(
      "cleaning, with the token table:  %.3f s, %.0f texts/s, %zu bytes left, "
      "%zu tokens of %zu patterns removed\n",
      enhanced, kTexts / enhanced, enhancedLeft, removals, table.size());
  std::printf("ratio with table / yen-sign rules alone = %.2f\n", enhanced / plain);

  // The same on texts of a typical 1 KB: posts of the corpus joined until one is that long.
  std::vector<std::string> kilobyte;
  for (size_t i = 0; i < texts.size() && kilobyte.size() < kTexts / 4;) {
    std::string text;
    while (i < texts.size() && text.size() < 1024) text += texts[i++] + "\r\n";
    kilobyte.push_back(std::move(text));
  }
  size_t kilobyteBytes = 0;
  for (const std::string& text : kilobyte) kilobyteBytes += text.size();
  const double plainKb = clean(kilobyte, false, removals, plainLeft);
  const double enhancedKb = clean(kilobyte, true, removals, enhancedLeft);
  const double perText = 1e6 / static_cast<double>(kilobyte.size());
  std::printf(
      "texts of 1 KB (%zu, %zu bytes on average): yen-sign rules %.2f us a text, with the "
      "token table %.2f us a text; the table costs %.2f us a text\n",
      kilobyte.size(), kilobyteBytes / kilobyte.size(), plainKb * perText, enhancedKb * perText,
      (enhancedKb - plainKb) * perText);
  return 0;
}
