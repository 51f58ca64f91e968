#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravonde {

// A pull scanner over an XML document that arrives in pieces: it holds one token at a time, so
// its memory does not grow with the document. Names are local (a namespace prefix is dropped)
// unless asked otherwise.
// A document type declaration is refused: the parts of a workbook package may not have one,
// and without it no entity but the five predefined ones and character references exists.
class XmlScanner {
 public:
  // Fills up to n bytes and returns the count, 0 at the end, or a negative number on an error.
  using Source = std::function<std::ptrdiff_t(char* buffer, size_t n)>;

  struct Limits {
    size_t depth = 64;
    // A tag, or a run of text between two tags.
    size_t token = 1 << 20;
    // False: text is checked but not given (no text events), for a reading after tags only.
    bool text = true;
    // True: line ends are read as XML asks ("\r\n" and "\r" as "\n", in CDATA too), and white
    // space written in an attribute value as a blank; what a reference gives is kept as it is.
    bool normalize = false;
    // False: names of elements and attributes are kept as written, prefix and all.
    bool localNames = true;
  };

  enum class Event { kStart, kEnd, kText, kDone, kError };

  XmlScanner(Source source, Limits limits);

  // A source over a document held whole; it must outlive the scanner.
  static Source Whole(std::string_view document);

  // The next event. An element written as <a/> gives its start and its end. After the end of
  // the document or an error every further call repeats it.
  Event Next();

  // The element of a start or end event.
  std::string_view Name() const { return name_; }
  // The attribute of the element of a start event, its references resolved; false when the
  // element has none of that local name, or its attributes are malformed. They are read on
  // the first call for the element.
  bool Attribute(std::string_view name, std::string& value) const;
  // The attributes of the element of a start event are well-formed.
  bool AttributesWellFormed() const;
  // The text of a text event (character data or a CDATA section), its references resolved.
  const std::string& Text() const { return text_; }
  // The text of the text event is character data written as white space only (a reference to a
  // blank is not white space, nor is a CDATA section).
  bool Blank() const { return blank_; }
  // Elements open around the current event (a start event counts its own element).
  size_t Depth() const { return open_.size(); }
  const std::string& Error() const { return error_; }
  // The source failed (rather than the XML being wrong).
  bool SourceFailed() const { return sourceFailed_; }

 private:
  bool Fill();
  Event Fail(std::string error);
  Event StartTag(size_t close);
  bool ReadAttributes() const;
  std::string_view NameOf(std::string_view written) const;
  // Resolves the references of raw text into out; false on a malformed one.
  static bool Unescape(std::string_view raw, std::string& out);
  // Unescape after the normalizing of the limits, if asked for.
  bool Resolve(std::string_view raw, bool attribute, std::string& out) const;

  Source source_;
  Limits limits_;
  std::string buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool sourceFailed_ = false;
  bool pendingEnd_ = false;
  bool rootSeen_ = false;
  std::vector<std::string> open_;
  std::string_view name_;
  std::string endName_;
  std::string_view attributeText_;
  mutable bool attributesRead_ = false;
  mutable bool attributesMalformed_ = false;
  mutable std::vector<std::pair<std::string_view, std::string_view>> attributes_;
  std::string text_;
  bool blank_ = false;
  std::string error_;
  bool done_ = false;
  bool failed_ = false;
};

}  // namespace ravonde
