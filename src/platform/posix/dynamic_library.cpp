/*
 * Loads shared libraries at run time through dlopen and its companions.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace ravonde {

void* OpenLibrary(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const char* name) {
  return dlsym(library, name);
}

void CloseLibrary(void* library) {
  dlclose(library);
}

std::string LibraryError() {
  // dlerror forgets the error once read, so a second call gives an empty text.
  const char* text = dlerror();
  return text != nullptr ? text : "";
}

}  // namespace ravonde
