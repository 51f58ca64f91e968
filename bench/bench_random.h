/*
 * Builds strings of random characters from one 64-bit state that each draw advances, so the order
 * of calls decides every later result.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravonde::bench {

// A fixed pseudo-random sequence, so that every run measures the same corpus.
struct Random {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  uint64_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of this state repeat in short cycles, so the shift keeps the upper 31.
    return state >> 33;
  }
  // n must not be zero, as it is the divisor.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  std::string Digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + Below(10));
    return s;
  }
  std::string Alnum(int count) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    // The array holds 63 bytes; minus 1 keeps its terminating null from being drawn.
    for (int i = 0; i < count; ++i) s += kChars[Below(sizeof kChars - 1)];
    return s;
  }
  std::string Hex(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "0123456789abcdef"[Below(16)];
    return s;
  }
};

}  // namespace ravonde::bench
