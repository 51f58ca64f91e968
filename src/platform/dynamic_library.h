#pragma once

#include <string>

namespace ravonde {

// Libraries loaded at run time, by handle. A handle stays valid until CloseLibrary.

// Loads the library at path with all its symbols resolved now and kept to itself; nullptr when
// it cannot be loaded (LibraryError tells why).
void* OpenLibrary(const std::string& path);
// The address of an exported symbol; nullptr when the library has none of that name.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);
// The system's text for the last failure of the calls above on this thread; empty when there
// was none since the last call of this function.
std::string LibraryError();

}  // namespace ravonde
