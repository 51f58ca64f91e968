#pragma once

#include <windows.h>

namespace ravonde::win32 {

// A security descriptor whose DACL grants the user of the process full access and nobody else
// any, protected from the rights that the folder would pass on: what mode 0600 is on POSIX.
class UserOnlySecurity {
 public:
  enum Scope { kThisObject, kInherited };
  // kInherited: for a folder, whose files and subfolders take the same entry.
  explicit UserOnlySecurity(Scope scope = kThisObject);
  ~UserOnlySecurity();
  UserOnlySecurity(const UserOnlySecurity&) = delete;
  UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;

  // False when the user could not be found out: then there is no descriptor.
  bool Valid() const { return descriptor_ != nullptr; }
  // For CreateFileW and CreateDirectoryW.
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  // For SetFileSecurityW on a file or folder that exists; null when not Valid.
  PSECURITY_DESCRIPTOR Descriptor() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof attributes_, nullptr, FALSE};
};

}  // namespace ravonde::win32
