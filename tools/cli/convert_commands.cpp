// Subcommands of the conversion: convert, quick and render. Hosts, the service and the key come
// from the settings file that RAVONDE_SETTINGS names; the user's own settings (site, ad zone,
// tokens, short links, ...) from an rvnd.ini section and --set options.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "alimama/alimama.h"
#include "app/sign_in.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "base/ini_file.h"
#include "base/json.h"
#include "base/message_box.h"
#include "cli.h"
#include "conversion/conversion_page.h"
#include "conversion/pipeline.h"
#include "conversion/templates.h"
#include "last_content.h"
#include "platform/clipboard.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/native_paths.h"
#include "sending/qq_rich_edit.h"
#include "service/service_channel.h"
#include "store/member_session.h"

namespace ravonde::cli {
namespace {

// For text on its way to the terminal, or back into the UTF-8 form that options have.
std::string Utf8(const std::string& ansi) {
  return AnsiToUtf8Text(ansi);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as they are. An empty file gives an empty string, not an error.
  std::ifstream in(FilePath(path), std::ios::binary);
  if (!in) throw Failure("cannot read " + path);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = OpenFile(path, "wb");
  if (file == nullptr) throw Failure("cannot write " + path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may fail to reach the disk only then.
  if (std::fclose(file) != 0 || !written) throw Failure("cannot write " + path);
}

// The member's settings: the defaults, his section of --user-ini, then each --set KEY=VALUE
// (UTF-8), read by the same rules as the program's own settings file.
TUserSettings TakeUserSettings(std::vector<std::string>& args, int32_t memberId,
                               const BuildSettings& build) {
  const std::string iniPath = TakeOption(args, "--user-ini", "");
  // Checked here so that a mistyped path, or a folder, ends the command instead of leaving the
  // member with default settings.
  if (!iniPath.empty() && !std::filesystem::is_regular_file(FilePath(iniPath))) {
    throw Failure("cannot read " + iniPath);
  }
  IniFile ini = iniPath.empty() ? IniFile() : IniFile::Load(iniPath);
  // Member 42 has the section user_42. Without a member the id is 0 and the section user_0.
  const std::string section = "user_" + std::to_string(memberId);
  // Each turn takes one --set out of args, until the empty fallback comes back.
  for (std::string set = TakeOption(args, "--set", ""); !set.empty();
       set = TakeOption(args, "--set", "")) {
    // Splits at the first equals sign, so a value may contain more of them: K=a=b sets K to a=b.
    const size_t equals = set.find('=');
    if (equals == std::string::npos) throw UsageError("--set takes KEY=VALUE: " + set);
    const std::string key = set.substr(0, equals);
    // A misspelt key is refused here, as it would otherwise have no effect that the user could
    // see.
    if (!IsUserSettingKey(key)) throw UsageError("--set: unknown key " + key);
    // Written over what the file gave, so --set wins. The value becomes ANSI, the form in which
    // the program holds its text.
    ini.Write(section, key, Utf8ToAnsiText(set.substr(equals + 1)));
  }

  TUserSettings settings;
  LoadUserSettings(ini, memberId, build, settings);
  return settings;
}

// The sign-in's view on a terminal: steps on standard error, the service's notice confirmed
// only when the options say so; the title belongs to the desktop program.
class TerminalSignInView : public SignInView {
 public:
  bool agreeNotice = false;
  // Kept because a refusal comes back only as SignInEnd::kRefused; SignInWithService puts this
  // last step into its error message as the reason.
  std::string lastStep;

  void Begin() override {}
  void SetStep(const std::string& text) override {
    lastStep = text;
    std::fprintf(stderr, "%s\n", Utf8(text).c_str());
  }
  void ShowSteps() override {}
  void BackToWelcome() override {}
  bool ConfirmNotice(const std::string& url, int, int) override {
    // The address is printed with the answer, so the user can read a declined notice and run the
    // command again with --agree-notice.
    std::fprintf(stderr, "notice %s: %s\n", agreeNotice ? "confirmed" : "declined", url.c_str());
    return agreeNotice;
  }
  void CloseAfter(int) override {}
  void SetTitle(const std::string&) override {}
  void SignedIn() override {}
};

// Starts the service session of the member with the sign-in's account check, for the
// conversion token.
void SignInWithService(const Context& context, int32_t memberId, const std::string& nick,
                       bool agreeNotice) {
  TerminalSignInView view;
  view.agreeNotice = agreeNotice;
  // Returns only for kSignedIn; the other ends throw, so convert stops before it touches any link.
  // A new SignInEnd value needs its own case, since falling out of the switch returns just as a
  // success does.
  switch (CheckAccount(view, context, memberId, Utf8ToAnsiText(nick))) {
    case SignInEnd::kSignedIn:
      return;
    case SignInEnd::kNoReply:
      throw Failure("the service did not answer the sign-in");
    case SignInEnd::kRefused:
      throw Failure("the service refused the account: " + Utf8(view.lastStep));
    case SignInEnd::kBackToWelcome:
      throw Failure("the service's notice was declined");
  }
}

// The conversion page on a terminal: log lines and message boxes go to standard error, the
// send question is answered as the options say, and nothing is sent.
class TerminalPage : public ConversionPage {
 public:
  // Null until RunConversion sets it: the pipeline is built with a reference to the page, so the
  // page has to exist first.
  ConversionPipeline* pipeline = nullptr;
  std::string source;
  bool answerYes = false;

  std::string SourceText() override { return source; }
  void SetSourceText(const std::string& text) override {
    source = text;
    // Passes the change on to the pipeline; before one is attached, only the text is stored.
    if (pipeline != nullptr) pipeline->SourceTextChanged(text);
  }
  void FocusSource() override {}
  void EnableControls(bool) override {}
  void EnableStartButton(bool) override {}
  void LogChanged(const TConverLog& log) override {
    // Prints the first entry as the new one, so it relies on the log putting the latest entry in
    // front and on being called with at least one entry.
    const ConverLogEntry& entry = log.Entries().front();
    std::fprintf(stderr, "[%d] %s\n", entry.level, Utf8(entry.message).c_str());
  }
  void ShowResultArea(ResultArea) override {}
  void AddResultPanel(const ResultPanel& panel) override {
    std::string line = panel.kind == ResultPanel::Kind::kCoupon ? "coupon" : "product";
    // Eight characters hold the number sign, six hex digits and the closing NUL: red 255, green
    // 128, blue 0 gives #FF8000.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", panel.colour.red, panel.colour.green,
                  panel.colour.blue);
    line += std::string(" panel ") + colour + ":";
    for (const PanelLabel& label : panel.labels) line += " | " + Utf8(label.text);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  void ClearResultPanels() override {}
  void ProcessMessages() override {}
  void ShowMainPage(MainPage) override {}
  bool ConversionPageShown() override { return true; }
  int ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override {
    std::fprintf(stderr, "%s: %s\n", Utf8(DefaultMessageCaption(kind)).c_str(), Utf8(text).c_str());
    // buttons is a set of bits. A box without Yes is a plain notice and gets OK; any question with
    // Yes gets the answer of --send, which is No unless the option was given.
    if ((buttons & kButtonYes) == 0) return kIdOk;
    return answerYes ? kIdYes : kIdNo;
  }
  void SendQQWX() override {
    std::fprintf(stderr, "(nothing sent here: ravonde-cli send sends the new content)\n");
  }
};

// What convert and quick share: the member, his settings, the library and the outputs.
struct ConversionJob {
  // Stays 0 when quick runs without --uid.
  int32_t memberId = 0;
  // Standard input, and whether it is rich content (--rich) whose pictures stay with the text.
  std::string input;
  bool rich = false;
  TUserSettings settings;
  std::string libraryFolder;
  std::string textOut, qqOut, htmlOut;
};

ConversionJob TakeJob(const Context& context, std::vector<std::string>& args, bool memberRequired) {
  ConversionJob s;
  // The member comes first because his id names the settings section that TakeUserSettings reads.
  // The options are taken out of args, and the caller then refuses what is left.
  s.memberId = TakeMemberId(args, memberRequired);
  s.rich = TakeFlag(args, "--rich");
  s.settings = TakeUserSettings(args, s.memberId, context.settings);
  s.libraryFolder = TakeOption(args, "--library", "");
  s.textOut = TakeOption(args, "--text-out", "");
  s.qqOut = TakeOption(args, "--qq-out", "");
  s.htmlOut = TakeOption(args, "--html-out", "");
  return s;
}

// Runs the conversion `run` makes with the pipeline and prints its result.
template <typename Run>
int RunConversion(const Context& context, ConversionJob& job, TerminalPage& page, Run run) {
  // Assigned through a const Context, so this changes the shared service and member objects
  // themselves. Ids and settings are in place before the pipeline is built on the same context.
  context.service.MemberId = job.memberId;
  TAlimama alimama(context);
  alimama.User.MemberId = job.memberId;
  context.member.Settings = job.settings;
  // The payloads go to a clipboard in memory: the user's own is left alone, and the bytes can be
  // read back for the output files below.
  MemoryClipboard clipboard;
  TQQRichEdit rich(clipboard);
  rich.DownloadPictures = false;
  ConversionPipeline pipeline(context, alimama, rich, page);
  page.pipeline = &pipeline;

  std::optional<MaterialLibrary> library;
  if (!job.libraryFolder.empty()) {
    // A folder that exists already is no error. Without --library the optional stays empty and the
    // pipeline is given no library.
    std::filesystem::create_directories(FilePath(job.libraryFolder));
    library.emplace(
        PathText(FilePath(job.libraryFolder) / (std::to_string(job.memberId) + ".udb")));
    pipeline.SetLibrary(&*library);
  }

  // As the paste of the conversion page: the content's text is the source, its pictures stay.
  std::string source;
  // LoadRich leaves the pictures in rich, and GetText returns the text in ANSI already. Plain
  // input does not pass through rich and has to be converted here.
  if (job.rich) {
    if (!LoadRich(rich, job.input, DetectRichFormat(job.input))) {
      throw Failure("the input could not be read as rich content");
    }
    source = rich.GetText();
  } else {
    source = Utf8ToAnsiText(job.input);
  }
  const bool ok = run(pipeline, source);
  // Leaves before anything is saved, printed or written, so a failed conversion gives no output
  // and keeps the content of the last one.
  if (!ok) return 1;
  try {
    SaveLastContent(context.settings, rich);
  } catch (const Failure& e) {
    std::fprintf(stderr, "ravonde-cli: the content is not kept for send: %s\n", e.what());
  }
  // By now rich holds the converted content in place of the input.
  const std::string output = rich.GetText() + "\n";
  WriteAnsi(output);
  if (!job.textOut.empty()) {
    // A format missing from the clipboard gives an empty file, not an error.
    WriteFile(job.textOut, clipboard.RawFormat(kClipboardText).value_or(""));
  }
  if (!job.qqOut.empty()) {
    WriteFile(job.qqOut, clipboard.RawFormat(kClipboardQQRichEdit).value_or(""));
  }
  if (!job.htmlOut.empty()) {
    WriteFile(job.htmlOut, clipboard.RawFormat(kClipboardHtml).value_or(""));
  }
  return 0;
}

int Convert(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const std::string nick = TakeOption(args, "--nick", "ravonde");
  TerminalPage page;
  page.answerYes = TakeFlag(args, "--send");
  const bool agreeNotice = TakeFlag(args, "--agree-notice");
  ConversionJob job = TakeJob(context, args, true);
  // All options are taken by now. Stray arguments are refused before standard input is read and
  // before the service is contacted.
  if (!args.empty()) throw UsageError("unexpected argument " + args.front());

  job.input = ReadInputBytes();
  // Comes before the conversion, which needs the session for its token; any end but a sign-in
  // throws and skips it.
  SignInWithService(context, job.memberId, nick, agreeNotice);
  // The start button: its checks, the log, the question, then the pipeline.
  return RunConversion(context, job, page,
                       [&](ConversionPipeline& pipeline, const std::string& source) {
                         // Start takes no text, so the source is put on the page, where SourceText
                         // hands it out. Setting the field directly avoids the SourceTextChanged
                         // call that SetSourceText would make.
                         page.source = source;
                         return pipeline.Start();
                       });
}

// The product of quick: --product FILE (JSON: id, title, pictUrl, price) or the options.
TAuction TakeProduct(std::vector<std::string>& args) {
  // Filled from the file first; options given as well then replace single fields.
  TAuction product;
  const std::string file = TakeOption(args, "--product", "");
  if (!file.empty()) {
    std::optional<Json> json = ReadJson(ReadFile(file));
    if (!json || !json->is_object()) throw Failure("the product is no JSON object");
    product.id = JsonInt64(*json, "id").value_or(0);
    product.title = JsonText(*json, "title");
    product.pictUrl = JsonText(*json, "pictUrl");
    if (auto price = json->find("price"); price != json->end()) {
      // An amount that cannot be read becomes a default Currency without an error, unlike --price
      // below.
      product.price = JsonCurrency(*price).value_or(Currency{});
    }
    if (auto rate = json->find("endRate"); rate != json->end()) {
      product.endRate = JsonCurrency(*rate).value_or(Currency{});
    }
  }
  const std::string id = TakeOption(args, "--id", "");
  if (!id.empty()) {
    try {
      size_t used = 0;
      product.id = std::stoll(id, &used);
      // stoll stops at the first character that is no digit: "12ab" gives 12 with 2 of 4
      // characters used and is refused.
      if (used != id.size()) throw UsageError("--id takes a number: " + id);
    } catch (const std::logic_error&) {
      throw UsageError("--id takes a number: " + id);
    }
  }
  // The title so far serves as the fallback in UTF-8, the form of an option's value, so one
  // conversion back to ANSI fits both.
  product.title = Utf8ToAnsiText(TakeOption(args, "--title", Utf8(product.title)));
  product.pictUrl = Utf8ToAnsiText(TakeOption(args, "--pict", Utf8(product.pictUrl)));
  const std::string price = TakeOption(args, "--price", "");
  if (!price.empty()) {
    std::optional<Currency> amount = Currency::Parse(price);
    if (!amount) throw UsageError("--price takes an amount: " + price);
    product.price = *amount;
  }
  return product;
}

int Quick(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  TAuction product = TakeProduct(args);
  // The member may be left out, since quick does not sign in to the service.
  ConversionJob job = TakeJob(context, args, false);
  if (!args.empty()) throw UsageError("unexpected argument " + args.front());
  job.input = ReadInputBytes();
  TerminalPage page;
  return RunConversion(context, job, page,
                       [&](ConversionPipeline& pipeline, const std::string& source) {
                         // The text goes in as an argument; the page's own source is not filled
                         // for this.
                         return pipeline.QuickConved(product, source);
                       });
}

// render: the product as JSON on standard input; a search product (id, title, pictUrl, price
// and an optional coupon {title, url}) or, with --library, a coupon library item (id, title,
// image, price, couponPrice, URL).
int Render(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const std::string templateFile = TakeOption(args, "--template", "");
  // A flag without a value here, while convert and quick take a folder after the same name.
  const bool libraryItem = TakeFlag(args, "--library");
  if (!args.empty()) throw UsageError("unexpected argument " + args.front());

  const std::string templateText =
      templateFile.empty() ? DefaultContentTemplate() : Utf8ToAnsiText(ReadFile(templateFile));
  std::string input = ReadInputBytes();
  std::optional<Json> json = ReadJson(input);
  if (!json || !json->is_object()) throw Failure("the product is no JSON object");
  auto amount = [&](const Json& object, const char* name) {
    auto member = object.find(name);
    // A missing amount and an unreadable one both give a default Currency, so neither stops the
    // rendering.
    return member == object.end() ? Currency{} : JsonCurrency(*member).value_or(Currency{});
  };

  std::string html;
  if (libraryItem) {
    TGoodCoupon item;
    item.id = JsonInt64(*json, "id").value_or(0);
    item.title = JsonText(*json, "title");
    item.image = JsonText(*json, "image");
    item.price = amount(*json, "price");
    item.couponPrice = amount(*json, "couponPrice");
    item.URL = JsonText(*json, "URL");
    // Passes a fixed true where the search branch passes whether the JSON had a coupon.
    html = RenderTemplate(templateText, LibraryTemplateValues(item), true, false);
  } else {
    TAuction product;
    product.id = JsonInt64(*json, "id").value_or(0);
    product.title = JsonText(*json, "title");
    product.pictUrl = JsonText(*json, "pictUrl");
    product.price = amount(*json, "price");
    std::optional<TCoupon> coupon;
    // Only an object counts as a coupon; null or a string is treated like a missing one. An empty
    // object does count, with whatever JsonText gives for the missing title and url.
    if (auto c = json->find("coupon"); c != json->end() && c->is_object()) {
      coupon.emplace();
      coupon->title = JsonText(*c, "title");
      coupon->url = JsonText(*c, "url");
    }
    html = RenderTemplate(
        templateText, SearchTemplateValues(context.settings, product, coupon ? &*coupon : nullptr),
        coupon.has_value(), true);
  }
  WriteAnsi(html + "\n");
  return 0;
}

}  // namespace

// Returns 0 for no member, which cannot be mistaken for an id because ids given by the user must
// be above 0.
int32_t TakeMemberId(std::vector<std::string>& args, bool required) {
  const std::string uid = TakeOption(args, "--uid", "");
  if (uid.empty()) {
    if (required) throw UsageError("--uid is needed");
    return 0;
  }
  try {
    size_t used = 0;
    long long value = std::stoll(uid, &used);
    // Refuses digits followed by other text, such as 42x, and values that the cast would not keep:
    // 2147483647 is the largest accepted.
    if (used == uid.size() && value > 0 && value <= INT32_MAX) return static_cast<int32_t>(value);
  } catch (const std::exception&) {
  }
  throw UsageError("--uid takes a member id above 0: " + uid);
}

void AddConvertCommands(std::vector<Command>& commands) {
  // Shared by convert and quick because both read these options through TakeJob; an option added
  // there belongs in this text.
  const std::string common =
      "[--rich] [--user-ini RVND_INI] [--set KEY=VALUE]... [--library DIR] [--text-out FILE] "
      "[--qq-out FILE] [--html-out FILE]";
  commands.push_back(
      {"convert", "--uid ID [--nick NICK] [--send] [--agree-notice] " + common,
       "Converts the promotional text on standard input as the start button does: signs in "
       "with the service for member ID, resolves every link against the platform, prints the "
       "new text and writes the log on standard error; the member's settings come from his "
       "section of RVND_INI and --set (AdZone and Loc must be set); with --rich the input is rich "
       "content as rich reads it, whose pictures stay with the converted text; the product goes "
       "into the "
       "material library DIR/ID.udb; the three clipboard payloads go to their files byte for "
       "byte; the new content (text and pictures) is kept in the program folder's "
       "LastContent.json for send; --send answers Yes to the send question (the sending "
       "itself is send's); --agree-notice confirms a notice of the service, which is declined "
       "otherwise. Exit 1 when the conversion fails",
       Convert});
  commands.push_back(
      {"quick",
       "[--product JSON_FILE] [--id ID] [--title T] [--pict URL] [--price P] [--uid ID] " + common,
       "The quick conversion of a text the program rendered for a known product (from the "
       "JSON file's id, title, pictUrl, price and endRate, or the options): tokens and short "
       "links for its links, as the coupon library's \"add\" does; the content is kept for send "
       "as convert keeps it",
       Quick});
  commands.push_back(
      {"render", "[--template FILE] [--library]",
       "Fills the content template (the built-in one unless FILE, UTF-8) with the product JSON "
       "on standard input and prints the HTML: a search product {id, title, pictUrl, price, "
       "coupon: {title, url}} or, with --library, a coupon library item {id, title, image, "
       "price, couponPrice, URL}",
       Render});
}

}  // namespace ravonde::cli
