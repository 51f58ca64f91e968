// The Windows stand-in for the chat clients that group sending drives, for the window tests;
// the same program as tests/desktop/chat_standin for X11, in plain Win32.
//
//   chat-standin-win32 --qq GROUP --record FILE
//     a QQ chat window (class "TXGuiFoundation") titled GROUP, its input focused, as opening a
//     QQ shortcut brings it up;
//   chat-standin-win32 --qq-nt GROUP --record FILE
//     the same as QQ NT shows it: class "Chrome_WidgetWin_1", titled GROUP;
//   chat-standin-win32 --wechat --record FILE
//     a WeChat 3.9 main window (class "WeChatMainWndForPC", title "微信") with a search box, a
//     first search result and a message input at the places the sender clicks, relative to its
//     client area: (110, 25), (130, 120) and (width - 300, height - 80);
//   chat-standin-win32 --wechat4 --record FILE
//     a WeChat 4 main window (class "Qt51514QWindowIcon", title "微信") with them at (160, 40),
//     (170, 125) and (width - 300, height - 70). Opening a chat focuses its input, but opening
//     the chat that is already open leaves the focus in the search box.
//
// Ctrl+V takes what the clipboard holds (QQ: "QQ_RichEdit_Format" first, then "HTML Format",
// then text; WeChat: a CF_DIB picture, else text) and Alt+S sends it: one JSON line is appended
// to FILE with the time in milliseconds, the client, the chat, the format and the content (text
// as it is, other bytes in Base64, pictures as their size and the SHA-1 of their RGBA pixels),
// written as the X11 stand-in's Qt writes it. In the WeChat search box, typing a name and Enter
// opens that chat as a click on the result does. It ends when the folder of FILE is gone, or
// after a minute.
#include <windows.h>

#include <bcrypt.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "standin_text.h"

namespace {

using ravonde::testing::Sha1Hex;
using ravonde::testing::Wide;

std::wstring recordFile;
HWND mainWindow = nullptr;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

// A JSON string as Qt's QJsonDocument writes it: quote, backslash and control characters
// escaped, everything else as UTF-8.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int64_t NowMilliseconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<int64_t>((ticks - 116444736000000000ull) / 10000);
}

// One line of the record, keys in the order Qt writes a QJsonObject's (sorted).
void Record(const std::string& client, const std::string& chat, const std::string& format,
            const std::string& content) {
  const std::string line = "{\"chat\":" + JsonString(chat) + ",\"client\":" + JsonString(client) +
                           ",\"content\":" + JsonString(content) +
                           ",\"format\":" + JsonString(format) +
                           ",\"time\":" + std::to_string(NowMilliseconds()) + "}\n";
  HANDLE file =
      CreateFileW(recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) |
                       (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (i < bytes.size()) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

struct Pasted {
  std::string format;
  std::string content;
};

std::optional<std::string> Block(UINT format) {
  if (!IsClipboardFormatAvailable(format)) return std::nullopt;
  HANDLE block = GetClipboardData(format);
  const char* bytes = block != nullptr ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  std::string copy(bytes, GlobalSize(block));
  GlobalUnlock(block);
  return copy;
}

// A picture of the clipboard's CF_DIB (24 or 32 bits a pixel) as Qt hands it over: RGBA rows
// top to bottom, an all-zero fourth byte read as opaque.
std::optional<Pasted> PictureOf(const std::string& dib) {
  BITMAPINFOHEADER header{};
  if (dib.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, dib.data(), sizeof header);
  const int width = header.biWidth;
  const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const int bits = header.biBitCount;
  if (width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return std::nullopt;
  size_t offset =
      header.biSize + (header.biCompression == BI_BITFIELDS && header.biSize == 40 ? 12 : 0);
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (dib.size() < offset + stride * height) return std::nullopt;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(dib.data()) + offset +
                      stride * (header.biHeight < 0 ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
      uint8_t* to = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      to[0] = p[2];
      to[1] = p[1];
      to[2] = p[0];
      to[3] = bits == 32 ? p[3] : 255;
      anyAlpha = anyAlpha || to[3] != 0;
    }
  }
  if (!anyAlpha) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  return Pasted{"bitmap",
                std::to_string(width) + "x" + std::to_string(height) + " " + Sha1Hex(rgba)};
}

std::string UpToZero(const std::string& bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

// Reads the clipboard the way the client pastes.
Pasted Paste(HWND window, bool wechat) {
  Pasted pasted{"none", ""};
  bool open = false;
  for (int attempt = 0; attempt < 50 && !open; ++attempt) {
    if (attempt > 0) Sleep(10);
    open = OpenClipboard(window) != FALSE;
  }
  if (!open) return pasted;
  if (wechat) {
    if (std::optional<std::string> dib = Block(CF_DIB)) {
      if (std::optional<Pasted> picture = PictureOf(*dib)) pasted = *picture;
    }
  } else {
    for (const char* name : {"QQ_RichEdit_Format", "HTML Format"}) {
      if (std::optional<std::string> bytes = Block(RegisterClipboardFormatA(name))) {
        pasted = {name, Base64(UpToZero(*bytes))};
        break;
      }
    }
  }
  if (pasted.format == "none") {
    if (std::optional<std::string> bytes = Block(CF_UNICODETEXT)) {
      std::wstring text(reinterpret_cast<const wchar_t*>(bytes->data()),
                        bytes->size() / sizeof(wchar_t));
      text.resize(wcsnlen(text.c_str(), text.size()));
      pasted = {"text", Utf8(text)};
    }
  }
  CloseClipboard();
  return pasted;
}

bool Down(int key) {
  return (GetKeyState(key) & 0x8000) != 0;
}

bool IsPaste(UINT message, WPARAM key) {
  return message == WM_KEYDOWN && key == 'V' && Down(VK_CONTROL) && !Down(VK_MENU) &&
         !Down(VK_SHIFT);
}

bool IsSend(UINT message, WPARAM key) {
  return message == WM_SYSKEYDOWN && key == 'S' && Down(VK_MENU) && !Down(VK_CONTROL) &&
         !Down(VK_SHIFT);
}

// The characters that Ctrl+V and Alt+S leave behind, which the inputs do not take.
bool IsLeftOver(UINT message, WPARAM key) {
  return (message == WM_CHAR && key == 0x16) ||
         (message == WM_SYSCHAR && (key == 's' || key == 'S'));
}

struct Client {
  bool wechat = false;
  std::string name;  // as the record names the client
  bool focusesNewChat = false;
  std::wstring chat;  // QQ: the group; WeChat: the chat opened from the search
  Pasted pasted{"none", ""};
  HWND search = nullptr, result = nullptr, input = nullptr, shown = nullptr;
  WNDPROC editProc = nullptr;
};
Client client;

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void OpenChat() {
  const std::wstring opened = TextOf(client.result);
  if (opened != client.chat && client.focusesNewChat) SetFocus(client.input);
  client.chat = opened;
  SetWindowTextW(client.shown, (L"聊天：" + client.chat).c_str());
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM w, LPARAM l) {
  if (IsLeftOver(message, w)) return 0;
  if (IsPaste(message, w)) {
    if (edit == client.search) {
      Pasted name = Paste(edit, true);
      SetWindowTextW(client.search, Wide(name.content).c_str());
    } else {
      client.pasted = Paste(edit, client.wechat);
      if (!client.wechat) SetWindowTextW(edit, Wide(client.pasted.format).c_str());
    }
    return 0;
  }
  if (IsSend(message, w) && edit == client.input) {
    Record(client.name, Utf8(client.chat), client.pasted.format, client.pasted.content);
    client.pasted = {"none", ""};
    SetWindowTextW(edit, L"");
    return 0;
  }
  if (message == WM_KEYDOWN && w == VK_RETURN && edit == client.search) {
    OpenChat();
    return 0;
  }
  if (message == WM_CHAR && w == L'\r' && edit == client.search) return 0;
  return CallWindowProcW(client.editProc, edit, message, w, l);
}

HWND Child(HWND parent, const wchar_t* windowClass, DWORD style, int x, int y, int width,
           int height) {
  HWND child = CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | style, x, y, width,
                               height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  if (std::wcscmp(windowClass, L"EDIT") == 0) {
    client.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  }
  return child;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE:
      if (client.wechat && client.focusesNewChat) {
        client.search = Child(window, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, 70, 26, 200, 28);
        client.result = Child(window, L"STATIC", SS_NOTIFY | WS_BORDER, 70, 105, 220, 40);
        client.shown = Child(window, L"STATIC", 0, 300, 12, 480, 26);
        client.input = Child(window, L"EDIT", WS_BORDER | ES_MULTILINE, 300, 480, 480, 110);
      } else if (client.wechat) {
        client.search = Child(window, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, 60, 12, 160, 26);
        client.result = Child(window, L"STATIC", SS_NOTIFY | WS_BORDER, 60, 100, 200, 40);
        client.shown = Child(window, L"STATIC", 0, 300, 12, 480, 26);
        client.input = Child(window, L"EDIT", WS_BORDER | ES_MULTILINE, 300, 480, 480, 100);
      } else {
        client.input = Child(window, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, 10, 270, 400, 40);
      }
      return 0;
    case WM_COMMAND:
      if (client.wechat && reinterpret_cast<HWND>(l) == client.result && HIWORD(w) == STN_CLICKED) {
        OpenChat();
      } else if (client.wechat && reinterpret_cast<HWND>(l) == client.search &&
                 HIWORD(w) == EN_CHANGE) {
        // The search finds any name as its first result.
        SetWindowTextW(client.result, TextOf(client.search).c_str());
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) != WA_INACTIVE && !client.wechat) SetFocus(client.input);
      return 0;
    case WM_TIMER:
      if (w == 1) {
        // The test that started it removes the record's folder when it ends: go with it.
        std::wstring folder = recordFile.substr(0, recordFile.find_last_of(L"\\/") + 1);
        if (folder.empty()) folder = L".";
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) DestroyWindow(window);
      } else {
        DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring group;
  bool qq = false;
  for (int i = 1; i < count; ++i) {
    const std::wstring arg = args[i];
    if (arg == L"--record" && i + 1 < count)
      recordFile = args[++i];
    else if ((arg == L"--qq" || arg == L"--qq-nt") && i + 1 < count)
      qq = true, client.name = arg == L"--qq" ? "qq" : "qq-nt", group = args[++i];
    else if (arg == L"--wechat" || arg == L"--wechat4")
      client.wechat = true, client.focusesNewChat = arg == L"--wechat4";
  }
  LocalFree(args);
  if (recordFile.empty() || (!qq && !client.wechat)) {
    std::fprintf(stderr,
                 "usage: chat-standin-win32 (--qq GROUP | --qq-nt GROUP | --wechat | --wechat4) "
                 "--record FILE\n");
    return 2;
  }
  if (qq) client.wechat = client.focusesNewChat = false;
  if (client.wechat) client.name = client.focusesNewChat ? "wechat4" : "wechat";
  client.chat = group;

  const wchar_t* windowClass = client.name == "qq"        ? L"TXGuiFoundation"
                               : client.name == "qq-nt"   ? L"Chrome_WidgetWin_1"
                               : client.name == "wechat4" ? L"Qt51514QWindowIcon"
                                                          : L"WeChatMainWndForPC";
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = MainProc;
  kind.hInstance = instance;
  kind.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  kind.lpszClassName = windowClass;
  RegisterClassExW(&kind);
  // The client area has the size of the X11 stand-in's window.
  RECT area{0, 0, client.wechat ? 800 : 420, client.wechat ? 600 : 320};
  const DWORD style = WS_OVERLAPPEDWINDOW;
  AdjustWindowRect(&area, style, FALSE);
  mainWindow =
      CreateWindowExW(0, windowClass, client.wechat ? L"微信" : group.c_str(), style,
                      client.wechat ? 40 : 200, client.wechat ? 40 : 120, area.right - area.left,
                      area.bottom - area.top, nullptr, nullptr, instance, nullptr);
  if (mainWindow == nullptr) return 1;
  ShowWindow(mainWindow, SW_SHOWNORMAL);
  UpdateWindow(mainWindow);
  SetForegroundWindow(mainWindow);
  if (!client.wechat) SetFocus(client.input);
  SetTimer(mainWindow, 1, 200, nullptr);
  SetTimer(mainWindow, 2, 60000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
