#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/top_windows.h"

namespace ravonde {

enum class ChatClientKind {
  kWeixin,  // one main window: the chat is searched and opened in it
  kQQ,      // a window of its own for each chat, opened by a shortcut, titled with the chat
};

// What the sender knows of one generation of a chat client: how its window is found and where
// it is clicked. Positions are relative to the window: a negative x counts from the right edge,
// a negative y from the bottom edge.
struct ChatClientProfile {
  std::string name;  // ANSI, as the log and the settings page name it
  ChatClientKind kind = ChatClientKind::kWeixin;
  std::string windowClass;
  // WeChat: the titles its main window may bear (ANSI). QQ: none, a chat window bears its chat's.
  std::vector<std::string> titles;
  ScreenPoint searchBox;
  ScreenPoint firstResult;
  ScreenPoint inputBox;
  // Click the input box before each paste: a client that leaves the focus elsewhere gets the
  // paste there.
  bool clickInput = false;
  // Milliseconds WeChat may take to search a name, before its first result is clicked.
  int searchWait = 0;
  // Milliseconds a QQ chat window may take to come up once its shortcut is opened.
  int windowWait = 0;
};

// The screen point of a position relative to the window at place (see ChatClientProfile).
ScreenPoint PointIn(const ScreenRect& place, ScreenPoint at);

// The profiles of a text in the format of ChatClients.txt (UTF-8), in the order they are tried.
class ChatClientTable {
 public:
  static constexpr size_t kMaxFileBytes = 16 * 1024;
  static constexpr size_t kMaxProfiles = 32;
  static constexpr size_t kMaxTitles = 8;
  static constexpr size_t kMaxTextBytes = 200;  // a name, class or title
  static constexpr int kMaxOffset = 10000;
  static constexpr int kMaxWait = 30000;

  // Lines that do not give a whole profile are left out, each named in Problems().
  static ChatClientTable Parse(std::string_view text);
  // The profiles that come with the program.
  static ChatClientTable Default();
  // The profiles of the file; the file is first written with the program's own when there is
  // none, so that the user finds it to change. A file that cannot be read or is too large gives
  // the program's profiles, with the reason in Problems().
  static ChatClientTable Load(const std::string& file);

  // The profiles of one kind of client, in order.
  std::vector<ChatClientProfile> Of(ChatClientKind kind) const;

  const std::vector<ChatClientProfile>& Profiles() const { return profiles_; }
  // What was wrong with lines of the text, one message each ("第3行：..."), UTF-8.
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::vector<ChatClientProfile> profiles_;
  std::vector<std::string> problems_;
};

// The text of the profiles that come with the program.
std::string_view DefaultChatClients();

}  // namespace ravonde
