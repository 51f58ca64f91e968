/*
 * Reads an XML document piece by piece and hands it out as a sequence of start, text and end
 * events. Each call of Next looks at the bytes held between pos_ and end_, calls Fill and starts
 * over when a token is not yet complete, and otherwise moves pos_ past it. The written names of
 * the open elements are stacked in open_, which checks end tags, depth and the single root.
 * Attributes are parsed only when asked for, after a start event. The first error is final: Next
 * then repeats it.
 */
#include "base/xml_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"

namespace ravonde {
namespace {

constexpr size_t kNotFound = std::string::npos;
constexpr size_t kReadPiece = 64 * 1024;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool AllSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsSpace);
}

// The colon counts as a letter here, so prefixed names pass whole; LocalName cuts the prefix off
// later, where the limits ask for that.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A name as XML writes it; any byte beyond ASCII counts as a letter.
bool IsName(std::string_view name) {
  return !name.empty() && IsNameStart(name[0]) &&
         std::all_of(name.begin() + 1, name.end(), [](char c) {
           return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
         });
}

// Cuts at the last colon: "x:row" gives "row", and a name without a colon stays whole. The result
// is a view into the argument.
std::string_view LocalName(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Where `marker` starts in data[from, end), or kNotFound.
size_t FindIn(const char* data, size_t from, size_t end, std::string_view marker) {
  std::string_view hay(data + from, end - from);
  size_t at = hay.find(marker);
  return at == std::string_view::npos ? kNotFound : from + at;
}

// The '>' that closes the tag starting at `from`, skipping quoted attribute values.
size_t FindTagEnd(const char* data, size_t from, size_t end) {
  for (size_t i = from; i < end; ++i) {
    const char c = data[i];
    if (c == '>') return i;
    if (c == '"' || c == '\'') {
      const void* quote = std::memchr(data + i + 1, c, end - i - 1);
      if (quote == nullptr) return kNotFound;
      i = static_cast<size_t>(static_cast<const char*>(quote) - data);
    }
  }
  return kNotFound;
}

// A character reference's number ("#65" or "#x41"); false when malformed or not a character.
bool CharacterReference(std::string_view entity, uint32_t& code) {
  const bool hex = entity.size() > 1 && entity[1] == 'x';
  std::string_view digits = entity.substr(hex ? 2 : 1);
  // Eight digits, even hexadecimal ones, cannot overflow the 32 bits of code, so the range is
  // checked once at the end.
  if (digits.empty() || digits.size() > 8) return false;
  code = 0;
  for (char c : digits) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
  }
  return code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// XML's line ends: "\r\n" and a lone "\r" become "\n"; in an attribute value every white space
// character then becomes a blank.
std::string NormalizeSpace(std::string_view raw, bool attribute) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      c = '\n';
    }
    out.push_back(attribute && IsSpace(c) ? ' ' : c);
  }
  return out;
}

}  // namespace

XmlScanner::XmlScanner(Source source, Limits limits)
    : source_(std::move(source)), limits_(limits) {}

// Only a view is captured, so the document's bytes must outlive the scanner. The lambda shortens
// its own view at each call and at last returns 0, which Fill takes as the end.
XmlScanner::Source XmlScanner::Whole(std::string_view document) {
  return [document](char* buffer, size_t n) mutable {
    n = document.copy(buffer, n);
    document.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  };
}

// Gets one more piece from the source: a negative count means failure, 0 the end. Held bytes move
// to the front and the buffer may grow, so offsets and pointers taken before the call are stale;
// Next therefore begins its loop anew after each Fill.
bool XmlScanner::Fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // A token that is not complete yet at least doubles what is held, so that it is scanned a
  // bounded number of times.
  const size_t piece = std::max(kReadPiece, end_);
  if (buffer_.size() < end_ + piece) buffer_.resize(end_ + piece);
  std::ptrdiff_t got = source_(buffer_.data() + end_, piece);
  if (got < 0) {
    sourceFailed_ = true;
    eof_ = true;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

// Keeps the first message only. When the source failed, that is reported instead, since the error
// seen in the XML may only follow from the missing bytes.
XmlScanner::Event XmlScanner::Fail(std::string error) {
  if (!failed_) error_ = sourceFailed_ ? "the document could not be read" : std::move(error);
  failed_ = true;
  return Event::kError;
}

std::string_view XmlScanner::NameOf(std::string_view written) const {
  return limits_.localNames ? LocalName(written) : written;
}

// Parses at the first question and keeps the answer until the next start tag resets it. Next
// reports a start tag without this check, so a caller that cares about malformed attributes must
// ask.
bool XmlScanner::AttributesWellFormed() const {
  if (!attributesRead_) {
    attributesRead_ = true;
    attributesMalformed_ = !ReadAttributes();
  }
  return !attributesMalformed_;
}

// False stands for a missing attribute as well as for malformed ones; AttributesWellFormed tells
// them apart. When two share a key, as "x:id" and "id" do with local names, the first is given.
bool XmlScanner::Attribute(std::string_view name, std::string& value) const {
  if (!AttributesWellFormed()) return false;
  for (const auto& [key, raw] : attributes_) {
    if (key == name) return Resolve(raw, true, value);
  }
  return false;
}

// Each round takes one name, "=" and quoted value, with blanks allowed around the "=". Values are
// stored raw and resolved by Attribute.
bool XmlScanner::ReadAttributes() const {
  attributes_.clear();
  const std::string_view text = attributeText_;
  size_t i = 0;
  const size_t last = text.size();
  while (true) {
    while (i < last && IsSpace(text[i])) ++i;
    if (i == last) return true;
    const size_t keyStart = i;
    while (i < last && text[i] != '=' && !IsSpace(text[i])) ++i;
    std::string_view key = text.substr(keyStart, i - keyStart);
    while (i < last && IsSpace(text[i])) ++i;
    if (!IsName(key) || i == last || text[i] != '=') return false;
    ++i;
    while (i < last && IsSpace(text[i])) ++i;
    if (i == last || (text[i] != '"' && text[i] != '\'')) return false;
    const char quote = text[i++];
    const size_t valueStart = i;
    while (i < last && text[i] != quote) ++i;
    if (i == last) return false;
    std::string_view value = text.substr(valueStart, i - valueStart);
    std::string resolved;
    // The resolved text is thrown away; this only makes a bad reference count as malformed now
    // rather than when the value is asked for.
    if (value.find('&') != std::string_view::npos && !Unescape(value, resolved)) return false;
    attributes_.emplace_back(NameOf(key), value);
    ++i;
    // Values need white space between them: a="1"b="2" is malformed.
    if (i < last && !IsSpace(text[i])) return false;
  }
}

// Goes through raw once, so "&amp;lt;" gives "&lt;" and not "<". Other named entities than the
// five below fail. On failure out may hold a part of the text.
bool XmlScanner::Unescape(std::string_view raw, std::string& out) {
  out.clear();
  size_t amp = raw.find('&');
  if (amp == std::string_view::npos) {
    out.assign(raw);
    return true;
  }
  out.reserve(raw.size());
  size_t from = 0;
  while (amp != std::string_view::npos) {
    out.append(raw.substr(from, amp - from));
    size_t semicolon = raw.find(';', amp);
    // An entity may have up to 11 characters. The longest accepted reference, "#x" with eight
    // digits, has 10, so the bound only stops early on a stray "&".
    if (semicolon == std::string_view::npos || semicolon - amp > 12) return false;
    std::string_view entity = raw.substr(amp + 1, semicolon - amp - 1);
    uint32_t code = 0;
    if (entity == "lt") {
      out.push_back('<');
    } else if (entity == "gt") {
      out.push_back('>');
    } else if (entity == "amp") {
      out.push_back('&');
    } else if (entity == "quot") {
      out.push_back('"');
    } else if (entity == "apos") {
      out.push_back('\'');
    } else if (!entity.empty() && entity[0] == '#' && CharacterReference(entity, code)) {
      AppendUtf8(out, code);
    } else {
      return false;
    }
    from = semicolon + 1;
    amp = raw.find('&', from);
  }
  out.append(raw.substr(from));
  return true;
}

bool XmlScanner::Resolve(std::string_view raw, bool attribute, std::string& out) const {
  if (!limits_.normalize) return Unescape(raw, out);
  // White space is normalized before references are resolved, so a line break written as "&#10;"
  // survives in an attribute value while a literal one becomes a blank.
  return Unescape(NormalizeSpace(raw, attribute), out);
}

// Takes the index of the closing ">". The name is pushed as written, prefix included, because the
// end tag must repeat it exactly; name_ may be the local part only.
XmlScanner::Event XmlScanner::StartTag(size_t close) {
  const char* data = buffer_.data();
  size_t i = pos_ + 1;
  size_t last = close;  // the tag's content is [pos_ + 1, last)
  const bool selfClosing = last > i && data[last - 1] == '/';
  if (selfClosing) --last;
  const size_t nameStart = i;
  while (i < last && !IsSpace(data[i])) ++i;
  std::string_view name(data + nameStart, i - nameStart);
  if (!IsName(name)) return Fail("a tag without a well-formed name");
  // The attributes are read when asked for: most elements' never are.
  attributeText_ = std::string_view(data + i, last - i);
  attributesRead_ = false;
  if (open_.empty() && rootSeen_) return Fail("a second root element");
  // Tested before the push, so with a depth of 3 a third nested element is accepted and a fourth
  // refused.
  if (open_.size() >= limits_.depth) return Fail("the elements are nested too deeply");
  rootSeen_ = true;
  name_ = NameOf(name);
  open_.emplace_back(name);
  // <a/> gives two events: kStart now and kEnd at the next call, so callers need no special case.
  // The name stays on open_ until then.
  pendingEnd_ = selfClosing;
  pos_ = close + 1;
  return Event::kStart;
}

XmlScanner::Event XmlScanner::Next() {
  if (failed_) return Event::kError;
  if (done_) return Event::kDone;
  if (pendingEnd_) {
    pendingEnd_ = false;
    // NameOf returns a view, so the popped name is moved to endName_ for that view to look into.
    endName_ = std::move(open_.back());
    open_.pop_back();
    name_ = NameOf(endName_);
    return Event::kEnd;
  }
  while (true) {
    // Everything held is used up. Only when the source has ended too are the final rules checked:
    // all elements closed and a root seen.
    if (pos_ == end_) {
      if (!eof_) {
        Fill();
        continue;
      }
      if (sourceFailed_) return Fail({});
      if (!open_.empty()) return Fail("the document ends inside an element");
      if (!rootSeen_) return Fail("the document has no element");
      done_ = true;
      return Event::kDone;
    }
    const char* data = buffer_.data();
    if (data[pos_] != '<') {
      const void* lt = std::memchr(data + pos_, '<', end_ - pos_);
      if (lt == nullptr && !eof_) {
        // The text may go on in the next piece.
        if (end_ - pos_ >= limits_.token) return Fail("an XML token is too large");
        Fill();
        continue;
      }
      const size_t stop =
          lt == nullptr ? end_ : static_cast<size_t>(static_cast<const char*>(lt) - data);
      if (stop - pos_ > limits_.token) return Fail("an XML token is too large");
      std::string_view raw(data + pos_, stop - pos_);
      pos_ = stop;
      // Around the root only white space may stand, and it gives no event.
      if (open_.empty()) {
        if (!AllSpace(raw)) return Fail("text outside the root element");
        continue;
      }
      // With text switched off, references in it are not checked either.
      if (!limits_.text) continue;
      if (!Resolve(raw, false, text_)) return Fail("a malformed reference");
      // Judged on the raw bytes, so text written as "&#32;" is not blank although it resolves to a
      // space.
      blank_ = AllSpace(raw);
      return Event::kText;
    }
    // Markup: found whole in what is held, or more is read.
    size_t close = kNotFound;
    // Nine bytes are the length of "<![CDATA[", the longest opening marker.
    std::string_view head(data + pos_, std::min<size_t>(end_ - pos_, 9));
    enum { kPi, kComment, kCdata, kEndTag, kStartTag } kind;
    // With fewer than nine bytes held, "<!" or "<?" cannot be told apart reliably, nor can a lone
    // "<", so more is read first. For other tags the second byte decides, and at the end of the
    // document what is there must do.
    if (head.size() < 9 && !eof_ && (head.size() < 2 || head[1] == '!' || head[1] == '?')) {
      Fill();
      continue;
    }
    if (head.substr(0, 2) == "<?") {
      kind = kPi;
      close = FindIn(data, pos_ + 2, end_, "?>");
    } else if (head.substr(0, 4) == "<!--") {
      kind = kComment;
      close = FindIn(data, pos_ + 4, end_, "-->");
    } else if (head.substr(0, 9) == "<![CDATA[") {
      kind = kCdata;
      close = FindIn(data, pos_ + 9, end_, "]]>");
    } else if (head.substr(0, 2) == "<!") {
      // Comments and CDATA sections were matched above, so any other "<!" ends here. Without such
      // declarations a document cannot define entities of its own, which is why Unescape needs to
      // know only five.
      return Fail("a document type declaration is not allowed");
    } else if (head.substr(0, 2) == "</") {
      kind = kEndTag;
      close = FindIn(data, pos_ + 2, end_, ">");
    } else {
      kind = kStartTag;
      close = FindTagEnd(data, pos_ + 1, end_);
    }
    if (close == kNotFound) {
      if (eof_) return Fail("the document ends inside markup");
      // Checked before reading on, so that a token that never closes cannot make the buffer grow
      // without end.
      if (end_ - pos_ >= limits_.token) return Fail("an XML token is too large");
      Fill();
      continue;
    }
    if (close - pos_ > limits_.token) return Fail("an XML token is too large");
    switch (kind) {
      case kPi: {
        std::string_view body(data + pos_ + 2, close - pos_ - 2);
        size_t targetEnd = 0;
        while (targetEnd < body.size() && !IsSpace(body[targetEnd])) ++targetEnd;
        // The XML declaration passes here like any instruction: its target is checked, its
        // content, an encoding included, is not looked at.
        if (!IsName(body.substr(0, targetEnd))) return Fail("an instruction without a target");
        pos_ = close + 2;
        continue;
      }
      case kComment:
        pos_ = close + 3;
        continue;
      case kCdata: {
        if (open_.empty()) return Fail("text outside the root element");
        std::string_view raw(data + pos_ + 9, close - pos_ - 9);
        pos_ = close + 3;
        if (!limits_.text) continue;
        // References are not resolved in a CDATA section; at most its line ends are normalized. It
        // is an event of its own, so "a<![CDATA[b]]>c" gives three text events that the caller
        // must join.
        text_ = limits_.normalize ? NormalizeSpace(raw, false) : std::string(raw);
        // Even a section of spaces alone counts as not blank.
        blank_ = false;
        return Event::kText;
      }
      case kEndTag: {
        std::string_view name(data + pos_ + 2, close - pos_ - 2);
        while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
        // Trailing white space, as in "</a >", was removed; beyond that the name must equal the
        // innermost open one byte for byte, prefix included.
        if (open_.empty() || open_.back() != name) return Fail("an end tag that does not match");
        endName_ = std::move(open_.back());
        open_.pop_back();
        name_ = NameOf(endName_);
        pos_ = close + 1;
        return Event::kEnd;
      }
      case kStartTag:
        return StartTag(close);
    }
  }
}

}  // namespace ravonde
