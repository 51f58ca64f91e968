// Arbitrary bytes as a ChatClients.txt the user wrote: the profiles read without crashing, and
// every profile that comes out is whole and within the caps, every line left out is named.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sending/chat_client_profile.h"

namespace {

// Offsets may be negative, and the cap itself is still allowed on both axes.
bool Within(ravonde::ScreenPoint point) {
  const int cap = ravonde::ChatClientTable::kMaxOffset;
  return point.x >= -cap && point.x <= cap && point.y >= -cap && point.y <= cap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ravonde::ChatClientTable;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ChatClientTable table = ChatClientTable::Parse(text);

  // One more than the line feeds bounds the lines: "a\nb" has one feed and two lines, so profiles
  // and problems together may number two at most. A line must not count as both.
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (table.Profiles().size() > ChatClientTable::kMaxProfiles) std::abort();
  if (table.Profiles().size() + table.Problems().size() > lines + 1) std::abort();
  // A text over the size cap is refused whole, with a single problem and no profile, not read up
  // to the cap.
  if (text.size() > ChatClientTable::kMaxFileBytes &&
      (!table.Profiles().empty() || table.Problems().size() != 1)) {
    std::abort();
  }
  for (const ravonde::ChatClientProfile& profile : table.Profiles()) {
    if (profile.name.empty() || profile.windowClass.empty()) std::abort();
    if (profile.titles.size() > ChatClientTable::kMaxTitles) std::abort();
    const bool weixin = profile.kind == ravonde::ChatClientKind::kWeixin;
    // Equal flags abort: a kWeixin profile must have at least one title, and a profile of another
    // kind must have none.
    if (weixin == profile.titles.empty()) std::abort();
    for (const std::string& title : profile.titles) {
      if (title.empty()) std::abort();
    }
    if (!Within(profile.searchBox) || !Within(profile.firstResult) || !Within(profile.inputBox)) {
      std::abort();
    }
    // Both waits may be zero, and kMaxWait itself still passes.
    for (int wait : {profile.searchWait, profile.windowWait}) {
      if (wait < 0 || wait > ChatClientTable::kMaxWait) std::abort();
    }
  }
  return 0;
}
