/*
 * Reads JSON text into nlohmann values, writes them back and takes amounts, texts and ids out of
 * them. ReadJson passes the parser's events through BoundedDomBuilder, which builds the value and
 * stops at too deep a nesting; WriteJson then recurses over a value. Texts are UTF-8 in a value
 * that was read, but WriteJson expects ANSI, so a text that is read and sent on has to be
 * converted between the two, as JsonText does.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/codepage.h"

namespace ravonde {
namespace {

// nlohmann's DOM builder with a bound on nesting: the parser itself does not recurse, but
// copying, comparing and writing a value do.
class BoundedDomBuilder {
 public:
  // With false the library's builder does not throw on a syntax error; its parse_error returns
  // false and the parse ends.
  explicit BoundedDomBuilder(Json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  // Enter comes first, so a container beyond the limit is refused before it is built.
  bool start_object(std::size_t size) { return Enter() && dom_.start_object(size); }
  bool key(Json::string_t& name) { return dom_.key(name); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return Enter() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  // Returning false stops the parser: 512 open containers pass, the 513th makes sax_parse fail.
  // Arrays and objects share the count, and each end event takes one off, so siblings do not add
  // up.
  bool Enter() { return ++depth_ <= kMaxJsonDepth; }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int depth_ = 0;
};

void WriteText(std::string_view ansi, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Converted before escaping, because in a double-byte code page such as GBK the second byte of a
  // character can equal a backslash. In UTF-8 bytes below 0x80 stand only for themselves.
  std::string utf8 = AnsiToUtf8Text(ansi);
  out.push_back('"');
  for (char c : utf8) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '/':
        out.append("\\/");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Appends the value to out without spaces or line breaks. It calls itself once per nesting level,
// so the stack it uses grows with the depth of the value.
void WriteValue(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        // Member names are converted and escaped just like text values, so they must be ANSI too.
        WriteText(name, out);
        out.push_back(':');
        WriteValue(member, out);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out.push_back(',');
        first = false;
        WriteValue(element, out);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      WriteText(value.get_ref<const Json::string_t&>(), out);
      break;
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // nlohmann writes numbers without regard to the locale, floats with a point.
      out.append(value.dump());
      break;
    default:
      // Null comes here, and so do binary and discarded values, which JSON text cannot express.
      out.append("null");
  }
}

}  // namespace

std::optional<Json> ReadJson(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Json result;
  BoundedDomBuilder builder(result);
  try {
    // Not strict: the parse ends with the first complete value, whatever follows it.
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                         false)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return result;
}

std::string WriteJson(const Json& value) {
  std::string out;
  WriteValue(value, out);
  return out;
}

// Each kind of number is checked against the range before it is scaled, since the scaled amount
// has to fit 64 bits. At 10000 units to the whole, the largest whole amount is 922337203685477.
std::optional<Currency> JsonCurrency(const Json& value) {
  constexpr int64_t kMaxWhole = std::numeric_limits<int64_t>::max() / Currency::kScale;
  switch (value.type()) {
    case Json::value_t::number_integer: {
      int64_t whole = value.get<int64_t>();
      if (whole > kMaxWhole || whole < -kMaxWhole) return std::nullopt;
      return Currency::FromInteger(whole);
    }
    case Json::value_t::number_unsigned: {
      uint64_t whole = value.get<uint64_t>();
      if (whole > static_cast<uint64_t>(kMaxWhole)) return std::nullopt;
      return Currency::FromInteger(static_cast<int64_t>(whole));
    }
    case Json::value_t::number_float: {
      // The nearest ten-thousandth is exact for amounts written with up to four decimals.
      double amount = value.get<double>();
      // Infinity and NaN are refused first. The limit itself is refused too, because a fraction
      // above it might no longer fit.
      if (!std::isfinite(amount) || std::fabs(amount) >= static_cast<double>(kMaxWhole)) {
        return std::nullopt;
      }
      return Currency::FromDouble(amount);
    }
    case Json::value_t::string:
      return Currency::Parse(value.get_ref<const Json::string_t&>());
    default:
      return std::nullopt;
  }
}

std::string JsonText(const Json& object, std::string_view name) {
  if (!object.is_object()) return {};
  auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return {};
  return Utf8ToAnsiText(member->get_ref<const Json::string_t&>());
}

std::optional<int64_t> JsonInt64(const Json& object, std::string_view name) {
  if (!object.is_object()) return std::nullopt;
  auto member = object.find(name);
  if (member == object.end()) return std::nullopt;
  // The unsigned case has to come first: is_number_integer is also true for unsigned numbers, and
  // reading one above the signed maximum as int64_t would change its value.
  if (member->is_number_unsigned()) {
    uint64_t value = member->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (member->is_number_integer()) return member->get<int64_t>();
  if (member->is_string()) {
    const std::string& text = member->get_ref<const Json::string_t&>();
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters and from_chars itself refuses leading spaces and a
    // plus sign: "42" gives 42, while "42a", " 42" and "+42" give no value.
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  return std::nullopt;
}

}  // namespace ravonde
