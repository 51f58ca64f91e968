/*
 * Turns tab-separated UTF-8 text into chat client profiles and collects a message for each line it
 * must leave out. ChatClientTable::Load picks the text, from the user's file or the built-in one,
 * and Parse splits each line, sets the defaults of the named client and lets ReadProfileSettings
 * apply and check the rest. The built-in text takes the same path as a user's file. Profiles keep
 * the order of their lines, and their names, classes and titles are converted to ANSI while the
 * messages stay UTF-8.
 */
#include "sending/chat_client_profile.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/small_file.h"
#include "base/table_lines.h"
#include "platform/replace_file.h"

namespace ravonde {
namespace {

// This text is both written out as the user's file and parsed as the fallback, so a change must
// keep to the rules of Parse. The tabs in the profile lines separate fields; an editor that turns
// them into spaces would make those lines unreadable.
constexpr std::string_view kDefaultChatClients =
    R"(# The chat clients that group sending drives, one generation a line. For each send they are
# tried in this order: the first whose window is there is used, and the log names it.
#
# A line: the name, a tab, the client ("微信" or "QQ"), then settings, each after a tab, each
# written key=value:
#   class=        the class of the window: WeChat's main window, or a QQ chat window
#   title=        WeChat: a title of its main window; once for each title it may bear
#                 (a QQ chat window bears the name of its chat: QQ lines take no title)
#   search=x,y    WeChat: its search box
#   result=x,y    WeChat: the first result of a search
#   input=x,y     the message input box
#   click-input=  yes: the input box is clicked before each paste (input= is then needed);
#                 no: the paste goes where the client left the focus
#   search-wait=  WeChat: milliseconds it may take to search, before its first result is clicked
#   window-wait=  QQ: milliseconds a chat window may take to come up after its shortcut
# x counts from the window's left edge, y from its top edge; a negative x counts from the right
# edge and a negative y from the bottom edge. Waits are 0 to 30000 milliseconds. Left out,
# WeChat's input box is clicked and its search waited for 1000 ms; QQ's is not clicked and a
# chat window waited for 3000 ms.
#
# Lines that begin with "#" and empty lines are left out; a line that cannot be read is named
# in the sending log and left out. Delete this file to get the program's own lines back.

微信 3.9	微信	class=WeChatMainWndForPC	title=微信	search=110,25	result=130,120	input=-300,-80	click-input=yes	search-wait=1000
微信 4	微信	class=Qt51514QWindowIcon	title=微信	title=Weixin	search=160,40	result=170,125	input=-300,-70	click-input=yes	search-wait=1000
QQ	QQ	class=TXGuiFoundation	click-input=no	window-wait=3000
QQ NT	QQ	class=Chrome_WidgetWin_1	click-input=no	window-wait=5000
)";

std::string ProfileLineProblem(size_t line, const std::string& what) {
  return "第" + std::to_string(line) + "行：" + what;
}

// The whole text must be one number: "12px", "+5", " 5" and an empty text give nullopt, as does a
// value that overflows int. The limit holds on both sides of zero, so a caller that wants no
// negatives must refuse them itself.
std::optional<int> ProfileNumber(std::string_view text, int limit) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < -limit || value > limit) {
    return std::nullopt;
  }
  return value;
}

// "-300,-80" gives {-300, -80}. Only the first comma splits, so "1,2,3" fails when "2,3" is read
// as a number.
std::optional<ScreenPoint> ProfilePoint(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::optional<int> x = ProfileNumber(text.substr(0, comma), ChatClientTable::kMaxOffset);
  std::optional<int> y = ProfileNumber(text.substr(comma + 1), ChatClientTable::kMaxOffset);
  if (!x || !y) return std::nullopt;
  return ScreenPoint{*x, *y};
}

// The profile of one line's fields after its name and client, or what is wrong with them.
std::optional<ChatClientProfile> ReadProfileSettings(std::vector<std::string_view> fields,
                                                     ChatClientProfile profile,
                                                     std::string& problem) {
  const bool weixin = profile.kind == ChatClientKind::kWeixin;
  // These record that a position was given, since 0,0 is a valid position and cannot stand for a
  // missing one.
  bool search = false, result = false, input = false;
  for (std::string_view field : fields) {
    // Doubled or trailing tabs leave empty fields, which do no harm.
    if (field.empty()) continue;
    // Only the first "=" splits, so "title=a=b" sets the title "a=b".
    const size_t equals = field.find('=');
    const std::string_view key = field.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
    const std::string quoted = "“" + std::string(field) + "”";
    if (equals == std::string_view::npos) {
      problem = "不是“名称=值”：" + quoted;
      return std::nullopt;
    }
    if (key == "class" || key == "title") {
      // The limit is on UTF-8 bytes before conversion: 200 bytes hold 66 Chinese characters of
      // three bytes each.
      if (value.empty() || value.size() > ChatClientTable::kMaxTextBytes) {
        problem = "空的或太长：" + std::string(key);
        return std::nullopt;
      }
      if (key == "class") {
        // A repeated class replaces the earlier one, whereas titles add up.
        profile.windowClass = Utf8ToAnsiText(value);
      } else if (!weixin) {
        problem = "QQ的聊天窗口以聊天的名称为标题，不设title";
        // Tested before adding, so the eighth title is still taken and the ninth rejects the line.
        return std::nullopt;
      } else if (profile.titles.size() == ChatClientTable::kMaxTitles) {
        problem = "标题超过 " + std::to_string(ChatClientTable::kMaxTitles) + " 个";
        return std::nullopt;
      } else {
        profile.titles.push_back(Utf8ToAnsiText(value));
      }
    } else if (key == "search" || key == "result" || key == "input") {
      std::optional<ScreenPoint> point = ProfilePoint(value);
      // QQ chats are not searched for, so of the three positions only input is accepted for QQ.
      if (!point || (!weixin && key != "input")) {
        problem = "位置有误：" + quoted;
        return std::nullopt;
      }
      (key == "search"   ? profile.searchBox
       : key == "result" ? profile.firstResult
                         : profile.inputBox) = *point;
      (key == "search" ? search : key == "result" ? result : input) = true;
    } else if (key == "click-input") {
      if (value != "yes" && value != "no") {
        problem = "click-input只能是yes或no：" + quoted;
        return std::nullopt;
      }
      profile.clickInput = value == "yes";
    } else if ((key == "search-wait" && weixin) || (key == "window-wait" && !weixin)) {
      std::optional<int> wait = ProfileNumber(value, ChatClientTable::kMaxWait);
      // ProfileNumber lets through values down to -30000, so negative waits are refused here.
      if (!wait || *wait < 0) {
        problem = "等待时间有误：" + quoted;
        return std::nullopt;
      }
      (weixin ? profile.searchWait : profile.windowWait) = *wait;
    } else {
      problem = "不认识的设置：" + quoted;
      return std::nullopt;
    }
  }
  // Completeness is judged after the loop because settings may come in any order. WeChat needs its
  // input position even with click-input=no; QQ needs one only when the box is to be clicked.
  if (profile.windowClass.empty()) {
    problem = "没有窗口类名（class）";
  } else if (weixin && (profile.titles.empty() || !search || !result || !input)) {
    problem = "微信需要title、search、result和input";
  } else if (profile.clickInput && !input) {
    problem = "click-input=yes需要input";
  } else {
    return profile;
  }
  return std::nullopt;
}

}  // namespace

// For a window at x 100 that is 800 wide, 110 gives 210 and -300 gives 600. Zero counts as the
// left or top edge, and -1 is the last pixel inside the opposite edge.
ScreenPoint PointIn(const ScreenRect& place, ScreenPoint at) {
  return {at.x >= 0 ? place.x + at.x : place.x + place.width + at.x,
          at.y >= 0 ? place.y + at.y : place.y + place.height + at.y};
}

std::string_view DefaultChatClients() {
  return kDefaultChatClients;
}

ChatClientTable ChatClientTable::Parse(std::string_view text) {
  ChatClientTable table;
  if (text.size() > kMaxFileBytes) {
    table.problems_.push_back("聊天程序文件超过 " + std::to_string(kMaxFileBytes) +
                              " 字节，未读取");
    return table;
  }
  ForEachTableLine(text, [&](size_t lineNumber, std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      // On the last field tab is npos and the length becomes huge, which substr cuts to the end of
      // the line. A line ending in a tab thus yields a last, empty field.
      fields.push_back(line.substr(from, tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (fields.size() < 2 || fields[0].empty() || fields[0].size() > kMaxTextBytes) {
      table.problems_.push_back(ProfileLineProblem(lineNumber, "要有名称和聊天程序，以Tab分开"));
      return true;
    }
    // The UTF-8 name is kept for the messages, since profile.name holds the ANSI form.
    const std::string name(fields[0]);
    ChatClientProfile profile;
    profile.name = Utf8ToAnsiText(name);
    if (fields[1] == "微信") {
      // The values go by position, so reordering the members of ChatClientProfile means reordering
      // them here and for QQ below. The last three are clickInput, searchWait and windowWait;
      // settings on the line may override those that apply to the client.
      profile = {profile.name, ChatClientKind::kWeixin, {}, {}, {}, {}, {}, true, 1000, 0};
    } else if (fields[1] == "QQ") {
      profile = {profile.name, ChatClientKind::kQQ, {}, {}, {}, {}, {}, false, 0, 3000};
    } else {
      table.problems_.push_back(ProfileLineProblem(
          lineNumber, name + "：聊天程序只能是“微信”或“QQ”：" + std::string(fields[1])));
      return true;
    }
    // Only accepted profiles count towards the 32, not rejected lines. The test comes before the
    // settings are read, so the next line with a known client ends the reading even if its
    // settings are wrong.
    if (table.profiles_.size() == kMaxProfiles) {
      table.problems_.push_back(ProfileLineProblem(
          lineNumber, "聊天程序超过 " + std::to_string(kMaxProfiles) + " 个，其后的未读取"));
      return false;
    }
    std::string problem;
    std::optional<ChatClientProfile> read =
        ReadProfileSettings({fields.begin() + 2, fields.end()}, std::move(profile), problem);
    // One bad setting drops the whole line, so a half-filled profile does not reach the table.
    if (!read) {
      table.problems_.push_back(ProfileLineProblem(lineNumber, name + "：" + problem));
      return true;
    }
    table.profiles_.push_back(std::move(*read));
    return true;
  });
  return table;
}

ChatClientTable ChatClientTable::Default() {
  return Parse(DefaultChatClients());
}

ChatClientTable ChatClientTable::Load(const std::string& file) {
  std::error_code error;
  // exists() also gives false when the state of the file cannot be determined. Testing error as
  // well keeps such a file from being overwritten; it goes on to the read below instead.
  if (!std::filesystem::exists(FilePath(file), error) && !error) {
    // Written whole beside it first, so that a file half written is never read.
    std::string reason;
    // The built-in profiles are returned whether or not this write succeeds, so a read-only folder
    // does not stop the program from having profiles.
    WriteFileReplacing(file, DefaultChatClients(), reason);
    return Default();
  }
  std::optional<std::string> text = ReadSmallFile(file, kMaxFileBytes);
  if (!text) {
    ChatClientTable table = Default();
    // Put first, so that the reason for the fallback precedes any message about single lines.
    table.problems_.insert(table.problems_.begin(), "无法读取聊天程序文件（不可读或超过 " +
                                                        std::to_string(kMaxFileBytes) +
                                                        " 字节），使用内置设置");
    return table;
  }
  // A file that could be read stands alone: it is not merged with the built-in profiles, even when
  // none of its lines is accepted.
  return Parse(*text);
}

// Returns copies, which stay valid after the table is gone.
std::vector<ChatClientProfile> ChatClientTable::Of(ChatClientKind kind) const {
  std::vector<ChatClientProfile> profiles;
  for (const ChatClientProfile& profile : profiles_) {
    if (profile.kind == kind) profiles.push_back(profile);
  }
  return profiles;
}

}  // namespace ravonde
