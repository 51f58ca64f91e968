#include "base/regex_start_filter.h"

#include <cstdint>
#include <limits>
#include <string>

namespace ravonde {
namespace {

using Sequence = std::vector<ByteSet>;
using Sequences = std::vector<Sequence>;

constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();
// What a node matches exactly is only kept while it is short and has few forms.
constexpr size_t kMaxExactLength = 8;
constexpr size_t kMaxSequences = 64;

size_t Add(size_t a, size_t b) {
  return a == kUnbounded || b == kUnbounded || a + b < a ? kUnbounded : a + b;
}

size_t Times(size_t a, size_t n) {
  if (a == 0 || n == 0) return 0;
  if (a == kUnbounded || n == kUnbounded || a > kUnbounded / n) return kUnbounded;
  return a * n;
}

// Each of a followed by each of b, cut at `cut` bytes (or none when one would be longer than
// `limit`); none when there would be too many.
std::optional<Sequences> Concat(const Sequences& a, const Sequences& b, size_t cut, size_t limit) {
  if (a.size() * b.size() > kMaxSequences) return std::nullopt;
  Sequences out;
  for (const Sequence& x : a) {
    for (const Sequence& y : b) {
      Sequence joined = x;
      for (const ByteSet& set : y) {
        if (joined.size() == cut) break;
        joined.push_back(set);
      }
      if (x.size() + y.size() > limit) return std::nullopt;
      out.push_back(std::move(joined));
    }
  }
  return out;
}

std::optional<Sequences> Union(const std::optional<Sequences>& a,
                               const std::optional<Sequences>& b) {
  if (!a || !b || a->size() + b->size() > kMaxSequences) return std::nullopt;
  Sequences out = *a;
  out.insert(out.end(), b->begin(), b->end());
  return out;
}

bool HoldsEmpty(const Sequences& sequences) {
  for (const Sequence& s : sequences) {
    if (s.empty()) return true;
  }
  return false;
}

// What the reading knows of a part of a pattern.
struct Node {
  size_t min = 0;
  size_t max = 0;
  // Every text the part matches is one of these (each byte in its set), as long.
  std::optional<Sequences> exact;
  // Every text the part matches begins with one of these (none empty).
  std::optional<Sequences> prefixes;
  // One byte of a set, nothing else: a literal, a class, an escape or ".".
  bool plain = false;
  // An assertion that takes no byte; for a look behind at one byte, the bytes it lets be there.
  bool zeroWidth = false;
  std::optional<ByteSet> before;
};

using Items = std::vector<Node>;

Node Bytes(const ByteSet& set) {
  Node node;
  node.min = node.max = 1;
  node.exact = node.prefixes = Sequences{{set}};
  node.plain = true;
  return node;
}

Node Byte(unsigned char c) {
  ByteSet set;
  set.set(c);
  return Bytes(set);
}

// An assertion or an anchor: it takes no byte.
Node ZeroWidth() {
  Node node;
  node.exact = Sequences{{}};
  node.zeroWidth = true;
  return node;
}

// A look behind at one byte of a set (or of several sets, as alternatives); none for another.
std::optional<ByteSet> OneByteBehind(const std::vector<Items>& alternatives) {
  ByteSet set;
  for (const Items& items : alternatives) {
    if (items.size() != 1 || !items[0].plain) return std::nullopt;
    set |= items[0].exact->front().front();
  }
  return set;
}

// The bytes that may stand before the item `at`, by the look behinds just before it.
ByteSet BytesBefore(const Items& items, size_t at) {
  ByteSet allowed = ByteSet().set();
  for (size_t j = at; j > 0 && items[j - 1].zeroWidth; --j) {
    if (items[j - 1].before) allowed &= *items[j - 1].before;
  }
  return allowed;
}

// The bytes the items from `from` on begin with, up to kMaxFactorLength of them.
std::optional<Sequences> PrefixesFrom(const Items& items, size_t from) {
  Sequences out{{}};
  auto full = [&] {
    for (const Sequence& s : out) {
      if (s.size() < kMaxFactorLength) return false;
    }
    return true;
  };
  for (size_t j = from; j < items.size() && !full(); ++j) {
    const Node& item = items[j];
    if (item.exact) {
      std::optional<Sequences> joined = Concat(out, *item.exact, kMaxFactorLength, kUnbounded);
      if (!joined) break;
      out = std::move(*joined);
      continue;
    }
    if (item.min >= 1 && item.prefixes) {
      if (std::optional<Sequences> joined =
              Concat(out, *item.prefixes, kMaxFactorLength, kUnbounded)) {
        out = std::move(*joined);
      }
    }
    break;
  }
  if (HoldsEmpty(out)) return std::nullopt;
  return out;
}

Node SequenceNode(const Items& items) {
  Node node;
  node.exact = Sequences{{}};
  for (const Node& item : items) {
    node.min = Add(node.min, item.min);
    node.max = Add(node.max, item.max);
    if (node.exact && item.exact) {
      node.exact = Concat(*node.exact, *item.exact, kUnbounded, kMaxExactLength);
    } else {
      node.exact.reset();
    }
  }
  node.prefixes = PrefixesFrom(items, 0);
  return node;
}

Node AlternationNode(const std::vector<Items>& alternatives) {
  Node node = SequenceNode(alternatives.front());
  for (size_t i = 1; i < alternatives.size(); ++i) {
    const Node other = SequenceNode(alternatives[i]);
    node.min = std::min(node.min, other.min);
    node.max = std::max(node.max, other.max);
    node.exact = Union(node.exact, other.exact);
    node.prefixes = Union(node.prefixes, other.prefixes);
  }
  return node;
}

Node Repeat(const Node& node, size_t least, size_t most) {
  Node out;
  out.min = Times(node.min, least);
  out.max = node.max == 0 ? 0 : Times(node.max, most);
  if (node.exact && least == 0 && most == 1) {
    out.exact = *node.exact;
    out.exact->push_back({});
  } else if (node.exact && least == most && least <= kMaxFactorLength) {
    out.exact = Sequences{{}};
    for (size_t i = 0; i < least && out.exact; ++i) {
      out.exact = Concat(*out.exact, *node.exact, kUnbounded, kMaxExactLength);
    }
  }
  if (least >= 1) out.prefixes = node.prefixes;
  return out;
}

ByteSet Range(unsigned char from, unsigned char to) {
  ByteSet set;
  for (unsigned c = from; c <= to; ++c) set.set(c);
  return set;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// As the engine's own tables have them (the "C" locale: ASCII only).
ByteSet Digits() {
  return Range('0', '9');
}
ByteSet WordBytes() {
  ByteSet set = Range('0', '9') | Range('a', 'z') | Range('A', 'Z');
  set.set('_');
  return set;
}
ByteSet Spaces() {
  ByteSet set = Range(0x09, 0x0D);
  set.set(' ');
  return set;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a pattern as the engine does, for the part of its syntax that the program's patterns
// use; anything else makes it give up (failed_), and the pattern goes without a filter.
class Reader {
 public:
  explicit Reader(std::string_view pattern) : p_(pattern) {}

  std::optional<std::vector<Items>> Whole() {
    std::vector<Items> alternatives = Alternatives();
    if (failed_ || at_ != p_.size()) return std::nullopt;
    return alternatives;
  }

 private:
  bool More() const { return at_ < p_.size(); }
  unsigned char Peek(size_t ahead = 0) const {
    return at_ + ahead < p_.size() ? static_cast<unsigned char>(p_[at_ + ahead]) : 0;
  }
  Node Fail() {
    failed_ = true;
    return ZeroWidth();
  }

  std::vector<Items> Alternatives() {
    std::vector<Items> alternatives;
    for (;;) {
      alternatives.push_back(Sequence());
      if (failed_ || !More() || Peek() != '|') break;
      ++at_;
    }
    return alternatives;
  }

  Items Sequence() {
    Items items;
    while (!failed_ && More() && Peek() != '|' && Peek() != ')') {
      Node atom = Atom();
      if (failed_) break;
      items.push_back(Quantified(atom));
    }
    return items;
  }

  Node Quantified(const Node& atom) {
    size_t least = 1, most = 1;
    switch (Peek()) {
      case '?':
        least = 0;
        ++at_;
        break;
      case '*':
        least = 0, most = kUnbounded;
        ++at_;
        break;
      case '+':
        most = kUnbounded;
        ++at_;
        break;
      case '{': {
        ++at_;
        std::optional<size_t> first = Number();
        if (!first) return Fail();
        least = most = *first;
        if (Peek() == ',') {
          ++at_;
          most = kUnbounded;
          if (Peek() != '}') {
            std::optional<size_t> last = Number();
            if (!last || *last < least) return Fail();
            most = *last;
          }
        }
        if (Peek() != '}') return Fail();
        ++at_;
        break;
      }
      default:
        return atom;
    }
    if (Peek() == '?' || Peek() == '+') ++at_;  // lazy or possessive: the same texts
    if (Peek() == '?' || Peek() == '*' || Peek() == '+' || Peek() == '{') return Fail();
    return Repeat(atom, least, most);
  }

  std::optional<size_t> Number() {
    size_t value = 0, digits = 0;
    while (Peek() >= '0' && Peek() <= '9' && digits < 6) {
      value = value * 10 + (Peek() - '0');
      ++at_, ++digits;
    }
    if (digits == 0 || (Peek() >= '0' && Peek() <= '9')) return std::nullopt;
    return value;
  }

  Node Atom() {
    const unsigned char c = Peek();
    switch (c) {
      case '(':
        return Group();
      case '[':
        return Class();
      case '\\':
        return Escape();
      case '.':
        ++at_;
        return Bytes(ByteSet().set());  // "." takes line breaks too
      case '^':
      case '$':
        ++at_;
        return ZeroWidth();
      case '*':
      case '+':
      case '?':
      case '{':
        return Fail();
      default:
        ++at_;
        return Byte(c);
    }
  }

  Node Group() {
    ++at_;
    bool assertion = false, behind = false, negative = false;
    if (Peek() == '*') return Fail();  // verbs change how the search goes on
    if (Peek() == '?') {
      const unsigned char kind = Peek(1);
      if (kind == ':' || kind == '>') {
        at_ += 2;
      } else if (kind == '=' || kind == '!') {
        at_ += 2;
        assertion = true;
      } else if (kind == '<' && (Peek(2) == '=' || Peek(2) == '!')) {
        negative = Peek(2) == '!';
        at_ += 3;
        assertion = behind = true;
      } else if (kind == '<' || (kind == 'P' && Peek(2) == '<')) {
        at_ += kind == '<' ? 2 : 3;
        if (!Name('>')) return Fail();
      } else if (kind == '\'') {
        at_ += 2;
        if (!Name('\'')) return Fail();
      } else {
        return Fail();  // options, recursion, conditions, branch resets, comments
      }
    }
    std::vector<Items> inner = Alternatives();
    if (failed_ || Peek() != ')') return Fail();
    ++at_;
    if (!assertion) return AlternationNode(inner);
    Node node = ZeroWidth();
    if (behind) {
      // Before the text's first byte, a negative one holds; a positive one is let be too.
      if (std::optional<ByteSet> set = OneByteBehind(inner)) node.before = negative ? ~*set : *set;
    }
    return node;
  }

  bool Name(unsigned char end) {
    const size_t start = at_;
    while (More() && (IsAsciiAlnum(Peek()) || Peek() == '_')) ++at_;
    if (at_ == start || Peek() != end) return false;
    ++at_;
    return true;
  }

  // A byte written as an escape: \xHH, \x{HH}, \t and its kind, or a sign escaped.
  std::optional<unsigned char> EscapedByte(bool inClass) {
    const unsigned char c = Peek();
    switch (c) {
      case 't':
        ++at_;
        return '\t';
      case 'n':
        ++at_;
        return '\n';
      case 'r':
        ++at_;
        return '\r';
      case 'f':
        ++at_;
        return '\f';
      case 'e':
        ++at_;
        return 0x1B;
      case 'a':
        ++at_;
        return 0x07;
      case 'x': {
        ++at_;
        const bool braces = Peek() == '{';
        if (braces) ++at_;
        int value = 0, digits = 0;
        while (HexValue(Peek()) >= 0 && digits < 2) {
          value = value * 16 + HexValue(Peek());
          ++at_, ++digits;
        }
        if (digits == 0) return std::nullopt;
        if (braces) {
          if (Peek() != '}') return std::nullopt;
          ++at_;
        }
        return static_cast<unsigned char>(value);
      }
      default:
        if (inClass && c == 'b') {
          ++at_;
          return 0x08;
        }
        if (c == 0 && at_ >= p_.size()) return std::nullopt;
        if (IsAsciiAlnum(c)) return std::nullopt;
        ++at_;
        return c;
    }
  }

  // \d and its kind, as sets.
  std::optional<ByteSet> EscapedSet() {
    ByteSet set;
    switch (Peek()) {
      case 'd':
      case 'D':
        set = Digits();
        break;
      case 'w':
      case 'W':
        set = WordBytes();
        break;
      case 's':
      case 'S':
        set = Spaces();
        break;
      default:
        return std::nullopt;
    }
    const bool negated = Peek() == 'D' || Peek() == 'W' || Peek() == 'S';
    ++at_;
    return negated ? ~set : set;
  }

  Node Escape() {
    ++at_;
    if (!More()) return Fail();
    const unsigned char c = Peek();
    if (c == 'b' || c == 'B' || c == 'A' || c == 'z' || c == 'Z' || c == 'K') {
      ++at_;
      return ZeroWidth();
    }
    if (std::optional<ByteSet> set = EscapedSet()) return Bytes(*set);
    if (std::optional<unsigned char> byte = EscapedByte(false)) return Byte(*byte);
    return Fail();
  }

  Node Class() {
    ++at_;
    const bool negated = Peek() == '^';
    if (negated) ++at_;
    ByteSet set;
    bool first = true;
    for (;;) {
      if (!More()) return Fail();
      const unsigned char c = Peek();
      if (c == ']' && !first) {
        ++at_;
        break;
      }
      first = false;
      if (c == '[' && (Peek(1) == ':' || Peek(1) == '.' || Peek(1) == '=')) return Fail();
      std::optional<unsigned char> low;
      if (c == '\\') {
        ++at_;
        if (std::optional<ByteSet> escaped = EscapedSet()) {
          set |= *escaped;
          continue;
        }
        low = EscapedByte(true);
        if (!low) return Fail();
      } else {
        low = c;
        ++at_;
      }
      if (Peek() == '-' && Peek(1) != ']' && at_ + 1 < p_.size()) {
        ++at_;
        std::optional<unsigned char> high;
        if (Peek() == '\\') {
          ++at_;
          high = EscapedByte(true);
        } else if (Peek() != '[') {
          high = Peek();
          ++at_;
        }
        if (!high || *high < *low) return Fail();
        set |= Range(*low, *high);
      } else {
        set.set(*low);
      }
    }
    return Bytes(negated ? ~set : set);
  }

  std::string_view p_;
  size_t at_ = 0;
  bool failed_ = false;
};

// How often a byte of the set stands at a place of a promotional text, roughly: digits come in
// runs (item ids, prices), letters in links, the rest is spread over many values.
double Share(const ByteSet& set) {
  double share = 0;
  for (size_t c = 0; c < 256; ++c) {
    if (!set.test(c)) continue;
    share += c >= '0' && c <= '9' ? 8 : IsAsciiAlnum(static_cast<unsigned char>(c)) ? 2 : 1;
  }
  return share / 256.0;
}

// How often a factor would be tried on a text: the chance that its bytes (and the one before
// them) stand at a place, times the places it stands for.
double Cost(const Sequences& sequences, const ByteSet& before, size_t nearest, size_t farthest) {
  const double chance = Share(before) / Share(ByteSet().set());
  double sum = 0;
  for (const Sequence& s : sequences) {
    double one = 1;
    for (const ByteSet& set : s) one *= Share(set);
    sum += one;
  }
  return chance * sum * static_cast<double>(farthest - nearest + 1);
}

// The factor of one alternative that the fewest places of a text would hold.
std::optional<StartFactor> BestFactor(const Items& items) {
  std::optional<StartFactor> best;
  double bestCost = 0;
  size_t nearest = 0, farthest = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (std::optional<Sequences> prefixes = PrefixesFrom(items, k)) {
      const ByteSet before = BytesBefore(items, k);
      const double cost = Cost(*prefixes, before, nearest, farthest);
      if (!best || cost < bestCost) {
        best = StartFactor{std::move(*prefixes), before, nearest, farthest};
        bestCost = cost;
      }
    }
    nearest = Add(nearest, items[k].min);
    farthest = Add(farthest, items[k].max);
    if (farthest == kUnbounded) break;
  }
  return best;
}

}  // namespace

std::optional<StartFilter> ReadStartFilter(std::string_view ansiPattern) {
  std::optional<std::vector<Items>> alternatives = Reader(ansiPattern).Whole();
  if (!alternatives) return std::nullopt;
  StartFilter filter;
  for (const Items& items : *alternatives) {
    std::optional<StartFactor> factor = BestFactor(items);
    if (!factor) return std::nullopt;
    filter.factors.push_back(std::move(*factor));
  }
  return filter;
}

}  // namespace ravonde
