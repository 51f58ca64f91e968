/*
 * Builds the link through one shell object: IShellLinkW takes target, arguments and folder, then
 * its IPersistFile side writes the file. Any failing step skips the rest and yields false.
 */
#include "make_shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "standin_text.h"

namespace ravonde::testing {

bool MakeShortcut(const std::string& path, const std::string& target,
                  const std::string& arguments) {
  // COM for this thread, for as long as the link is made, unless the caller has it already.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool saved = false;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    const std::wstring program = Wide(target);
    // Keeps the last separator: "C:\a\b.exe" gives "C:\a\". Without one, npos + 1 wraps to 0 and
    // the folder is empty.
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
    if (SUCCEEDED(link->SetPath(program.c_str())) &&
        SUCCEEDED(link->SetArguments(Wide(arguments).c_str())) &&
        SUCCEEDED(link->SetWorkingDirectory(folder.c_str())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      saved = SUCCEEDED(file->Save(Wide(path).c_str(), TRUE));
      file->Release();
    }
    link->Release();
  }
  // S_FALSE, COM already initialised here, also counts as success and needs this balancing call.
  if (SUCCEEDED(init)) CoUninitialize();
  return saved;
}

}  // namespace ravonde::testing
