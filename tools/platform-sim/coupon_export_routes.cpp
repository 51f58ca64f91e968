// The publisher host's coupon export: the daily coupon list as an .xls or .xlsx file, with HEAD
// and byte ranges, and the faulty servers a downloader must survive; and the pictures its rows
// show.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "areas.h"
#include "base/picture_encoder.h"

extern char** environ;

namespace ravonde::sim {
namespace {

using Body = std::shared_ptr<const std::string>;

constexpr const char* kXlsType = "application/vnd.ms-excel";
constexpr const char* kXlsxType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// The media type of the file served, by its first bytes: a ZIP archive is an .xlsx workbook.
const char* ExportType(const std::string& body) {
  return body.rfind("PK\x03\x04", 0) == 0 ? kXlsxType : kXlsType;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The project's export generator, installed beside this program by the build.
std::string ExportScript() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : (self.parent_path() / "make_coupon_export.py").string();
}

// Where the export's pictures are: the simulator draws them (see Picture), so that the cards of
// the coupon library show pictures without a network. The coupon landing host already names
// its products' pictures there; plain HTTP spares the browser the test CA.
std::string PictureBase(const Simulator& sim) {
  return sim.Url(HostRole::kCouponLanding, "http", "/img");
}

// A spreadsheet ("xls" or "xlsx") from the project's generator; empty when it fails.
std::string GenerateExport(int rows, int seed, const std::string& format,
                           const std::string& pictureBase) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/platform-sim-export-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  close(fd);
  std::vector<std::string> args = {ExportScript(),       pattern,    "--rows",
                                   std::to_string(rows), "--seed",   std::to_string(seed),
                                   "--edge-cases",       "--format", format};
  args.insert(args.end(), {"--picture-base", pictureBase});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  std::string bytes = status == 0 ? ReadWholeFile(pattern) : std::string();
  unlink(pattern.c_str());
  return bytes;
}

// One byte range asked for; nullopt when the request has none that a server honours.
struct ByteRange {
  int64_t first = 0;
  int64_t last = 0;  // inclusive
};

std::optional<ByteRange> ParseRange(const std::string& header, int64_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
  std::string_view bytes = std::string_view(header).substr(6);
  size_t dash = bytes.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view text, int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  std::string_view a = bytes.substr(0, dash), b = bytes.substr(dash + 1);
  ByteRange range;
  if (a.empty()) {  // the last N bytes
    int64_t n = 0;
    if (!number(b, n) || n <= 0) return std::nullopt;
    range = {std::max<int64_t>(0, size - n), size - 1};
  } else {
    if (!number(a, range.first)) return std::nullopt;
    range.last = size - 1;
    if (!b.empty() && !number(b, range.last)) return std::nullopt;
    range.last = std::min(range.last, size - 1);
  }
  if (range.first >= size || range.first > range.last) {
    unsatisfiable = true;
    return std::nullopt;
  }
  return range;
}

class ExportArea : public Area {
 public:
  void Reset() override {
    std::lock_guard lock(mutex);
    body.reset();
    rangeReplies = 0;
    cutOffs = 0;
    failures = 0;
  }

  // The file served: the one a scenario chose, or a generated export of 1000 rows.
  Body Current(const Simulator& sim) {
    std::lock_guard lock(mutex);
    if (body) return body;
    if (!fallback) {
      fallback = std::make_shared<const std::string>(
          GenerateExport(1000, 20240501, "xls", PictureBase(sim)));
    }
    return fallback;
  }

  std::mutex mutex;
  Body body;
  Body fallback;
  int rangeReplies = 0;  // 206 replies sent, for export-206-then-200
  int cutOffs = 0;
  int failures = 0;
};

int ParamInt(const nlohmann::json& params, const char* name, int fallback) {
  if (params.is_object() && params.contains(name) && params[name].is_number_integer()) {
    return params[name].get<int>();
  }
  return fallback;
}

// Writes body[offset, offset + length) through the server library's content provider, in
// pieces, slowed to the throttle's rate and cut off after `keep` bytes when keep >= 0.
void SendBytes(Exchange& ex, Body body, int64_t offset, int64_t length, bool chunked,
               int64_t bytesPerSecond, int64_t keep) {
  using Clock = std::chrono::steady_clock;
  Simulator* sim = &ex.sim;
  auto started = std::make_shared<std::optional<Clock::time_point>>();
  // Writes the piece at `done`: the bytes written, or -1 to drop the connection.
  auto piece = [=](int64_t done, httplib::DataSink& sink) -> int64_t {
    if (keep >= 0 && done >= keep) return -1;
    if (!*started) *started = Clock::now();
    int64_t size = std::min<int64_t>(length - done, 16384);
    if (keep >= 0) size = std::min(size, keep - done);
    if (size <= 0) return 0;
    if (!sink.write(body->data() + offset + done, static_cast<size_t>(size))) return -1;
    if (bytesPerSecond > 0) {
      // Keep the connection's average at the rate: wait until these bytes are due.
      auto due = **started + std::chrono::microseconds((done + size) * 1000000 / bytesPerSecond);
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
      if (wait.count() > 0 && !sim->Sleep(wait)) return -1;
    }
    return size;
  };
  if (chunked) {
    auto sent = std::make_shared<int64_t>(0);
    ex.response.set_chunked_content_provider(ExportType(*body),
                                             [=](size_t, httplib::DataSink& sink) {
                                               if (*sent < length) {
                                                 int64_t n = piece(*sent, sink);
                                                 if (n < 0) return false;
                                                 *sent += n;
                                               }
                                               if (*sent >= length) sink.done();
                                               return true;
                                             });
  } else {
    ex.response.set_content_provider(static_cast<size_t>(length), ExportType(*body),
                                     [=](size_t done, size_t, httplib::DataSink& sink) {
                                       return piece(static_cast<int64_t>(done), sink) >= 0;
                                     });
  }
}

// A product's picture, drawn from its item id: a coloured tile with a lighter shape (a disc, a
// square or a triangle). Small, and the same for the same id every time; a JPEG, or a PNG when
// the name asks for one, as the platform's picture hosts serve them.
Bitmap ProductPicture(int64_t id) {
  constexpr int kSide = 210;
  const uint64_t mixed = static_cast<uint64_t>(id) * 2654435761u;
  const double hue = static_cast<double>(mixed % 360) / 60.0;
  const int shape = static_cast<int>((mixed / 360) % 3);
  // The hue at 55 % lightness and 65 % saturation, as red, green and blue.
  auto channel = [hue](double offset) {
    const double k = std::fmod(offset + hue, 6.0);
    const double level = std::max(0.0, std::min({k, 4.0 - k, 1.0}));
    return static_cast<uint8_t>(255 * (0.55 + 0.2925 - 0.585 * level));
  };
  const uint8_t tile[3] = {channel(5), channel(3), channel(1)};
  Bitmap picture{kSide, kSide, std::vector<uint8_t>(static_cast<size_t>(kSide) * kSide * 4)};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      bool inside = false;
      if (shape == 0) inside = (x - 105) * (x - 105) + (y - 95) * (y - 95) <= 55 * 55;
      if (shape == 1) inside = x >= 55 && x < 155 && y >= 45 && y < 145;
      if (shape == 2) inside = y >= 35 && y < 150 && std::abs(x - 105) * 115 <= (y - 35) * 60;
      uint8_t* p = picture.rgba.data() + (static_cast<size_t>(y) * kSide + x) * 4;
      for (int c = 0; c < 3; ++c)
        p[c] = inside ? static_cast<uint8_t>(217 + tile[c] * 38 / 255) : tile[c];
      p[3] = 255;
    }
  }
  return picture;
}

void Picture(Exchange& ex) {
  std::string_view name = std::string_view(ex.path).substr(std::string_view("/img/").size());
  int64_t id = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (error != std::errc() || end == name.data() || id <= 0) {
    ex.Reply(404, "no such picture\n");
    return;
  }
  const Bitmap picture = ProductPicture(id);
  if (name.ends_with(".png")) {
    ex.Reply(200, EncodePng(picture), "image/png");
  } else {
    ex.Reply(200, EncodeJpeg(picture, 85), "image/jpeg");
  }
}

void Export(Exchange& ex, ExportArea& area) {
  Scenarios& s = ex.sim.scenarios();
  // Ranges are this route's business: the server library must not cut the reply again.
  const_cast<httplib::Request&>(ex.request).ranges.clear();

  Body body = area.Current(ex.sim);
  const int64_t size = static_cast<int64_t>(body->size());
  const bool head = ex.request.method == "HEAD";

  if (head && s.Active("export-head-status")) {
    int status = ParamInt(s.Params("export-head-status"), "status", 405);
    ex.Reply(status, "");
    return;
  }
  if (body->empty() && !s.Active("coupon-export")) {
    ex.Reply(500, "the export could not be generated\n");
    return;
  }

  bool unsatisfiable = false;
  std::optional<ByteRange> range;
  if (ex.request.has_header("Range")) {
    range = ParseRange(ex.request.get_header_value("Range"), size, unsatisfiable);
  }
  const bool noLength = s.Active("export-no-length");
  bool ignoreRange = s.Active("export-ignores-range") || noLength;

  if (!head && s.Active("export-failing")) {
    nlohmann::json p = s.Params("export-failing");
    int64_t start = ParamInt(p, "start", 0);
    int times = ParamInt(p, "times", -1);
    int64_t asked = range ? range->first : 0;
    std::lock_guard lock(area.mutex);
    if (asked == start && (times < 0 || area.failures < times)) {
      ++area.failures;
      int status = ParamInt(p, "status", 500);
      ex.Reply(status, "the block starting at " + std::to_string(start) + " keeps failing\n");
      return;
    }
  }
  if (!head && range && s.Active("export-206-then-200")) {
    int partial = ParamInt(s.Params("export-206-then-200"), "partial", 1);
    std::lock_guard lock(area.mutex);
    if (area.rangeReplies >= partial) ignoreRange = true;
  }
  if (unsatisfiable && !ignoreRange) {
    ex.response.status = 416;
    ex.response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }

  int64_t offset = 0, length = size;
  int status = 200;
  if (range && !ignoreRange) {
    offset = range->first;
    length = range->last - range->first + 1;
    status = 206;
    ex.response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                std::to_string(range->last) + "/" +
                                                std::to_string(size));
    std::lock_guard lock(area.mutex);
    ++area.rangeReplies;
  }
  if (!ignoreRange) ex.response.set_header("Accept-Ranges", "bytes");
  ex.response.set_header("Content-Disposition", ExportType(*body) == kXlsxType
                                                    ? "attachment; filename=\"coupon.xlsx\""
                                                    : "attachment; filename=\"coupon.xls\"");
  ex.response.status = status;

  int64_t keep = -1;
  if (!head && s.Active("export-cut-off")) {
    nlohmann::json p = s.Params("export-cut-off");
    std::lock_guard lock(area.mutex);
    int times = ParamInt(p, "times", 1);
    if (times < 0 || area.cutOffs < times) {
      ++area.cutOffs;
      keep = std::min<int64_t>(ParamInt(p, "keep", static_cast<int>(length / 2)), length - 1);
    }
  }
  int64_t rate = 0;
  if (s.Active("export-throttle")) {
    rate = ParamInt(s.Params("export-throttle"), "bytesPerSecond", 1 << 20);
  }
  SendBytes(ex, body, offset, length, noLength, rate, keep);
}

}  // namespace

void AddCouponExportRoutes(Simulator& sim) {
  auto& area = static_cast<ExportArea&>(sim.AddArea(std::make_unique<ExportArea>()));
  Scenarios& s = sim.scenarios();
  s.Register("coupon-export",
             "what the coupon export serves: {\"file\": PATH} that file, {\"rows\": N, "
             "\"seed\": S, \"format\": \"xls\" or \"xlsx\"} a generated export (default: "
             "1000 generated rows, .xls)",
             [&area, &sim](const nlohmann::json& params) {
               std::string bytes;
               if (params.contains("file") && params["file"].is_string()) {
                 bytes = ReadWholeFile(params["file"].get<std::string>());
               } else {
                 const bool xlsx =
                     params.is_object() && params.contains("format") && params["format"] == "xlsx";
                 bytes = GenerateExport(ParamInt(params, "rows", 1000),
                                        ParamInt(params, "seed", 20240501), xlsx ? "xlsx" : "xls",
                                        PictureBase(sim));
               }
               std::lock_guard lock(area.mutex);
               area.body = std::make_shared<const std::string>(std::move(bytes));
             });
  s.Register("export-head-status",
             "HEAD of the export answers {\"status\": N} (405 when not given); GET still works");
  s.Register("export-ignores-range",
             "the export ignores Range: every GET gets 200 and the whole file");
  s.Register("export-206-then-200",
             "the first {\"partial\": N} range requests (1 when not given) get 206, later ones "
             "200 and the whole file");
  s.Register("export-cut-off",
             "the first {\"times\": N} GETs (1; -1 every one) announce their full length and close "
             "the connection after {\"keep\": BYTES} (half the reply when not given)");
  s.Register("export-no-length",
             "the export gives no Content-Length: HEAD without one, GET chunked with the whole "
             "file");
  s.Register("export-failing",
             "GETs whose range starts at {\"start\": OFFSET} (0) answer {\"status\": N} (500), "
             "{\"times\": N} times (-1: always)");
  s.Register("export-throttle",
             "every connection of the export is limited to {\"bytesPerSecond\": N} (1 MiB/s)");

  sim.router().Get(HostRole::kPublisher, "/coupon/qq/export\\.json",
                   [&area](Exchange& ex) { Export(ex, area); });
  // Any size the page asks for ("/img/ID.jpg_210x210.jpg" included) gets the same picture.
  sim.router().Get(HostRole::kCouponLanding, "/img/.*", Picture);
}

}  // namespace ravonde::sim
