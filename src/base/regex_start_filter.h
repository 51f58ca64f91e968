#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ravonde {

// The bytes one position of a match may hold.
using ByteSet = std::bitset<256>;

constexpr size_t kMaxFactorLength = 4;

// A few bytes that every match of a pattern holds near its start: one of `sequences` (each one
// to four byte sets) begins between `nearest` and `farthest` bytes after the place where the
// match was tried, after a byte of `before` (or at the text's start). Where no such bytes are in
// a text, no match begins near them.
struct StartFactor {
  std::vector<std::vector<ByteSet>> sequences;
  ByteSet before;
  size_t nearest = 0;
  size_t farthest = 0;
};

// Every match holds one of the factors (one for each alternative of the pattern).
struct StartFilter {
  std::vector<StartFactor> factors;
};

// The filter of a pattern as it is compiled (ANSI bytes, the engine's settings of regex.h), or
// none when the pattern uses what the reading does not know (back references, verbs, options,
// \G and others) or has an alternative that needs no particular bytes. A pattern without one is
// searched as it is.
std::optional<StartFilter> ReadStartFilter(std::string_view ansiPattern);

}  // namespace ravonde
