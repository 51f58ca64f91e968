#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace ravonde {

// SHA-256 by pieces: the system's where it has one (Windows), OpenSSL's elsewhere.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once the hash has failed; it then stays failed.
  bool Update(const void* bytes, size_t length);
  // The digest; false when the hash failed.
  bool Final(std::array<unsigned char, 32>& digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ravonde
