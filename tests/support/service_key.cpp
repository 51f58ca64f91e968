/*
 * Builds a service key by picking characters from a fixed alphabet with random numbers.
 */
#include "support/service_key.h"

#include <random>

namespace ravonde::testing {

std::string RandomServiceKey() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string key;
  // 62 is 26 + 26 + 10, which leaves out the literal's closing null.
  for (int i = 0; i < 16; ++i) key.push_back(kAlphabet[random() % 62]);
  return key;
}

}  // namespace ravonde::testing
