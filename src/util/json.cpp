#include "util/json.hpp"

#include <iterator>
#include <optional>

#include "util/rfc3339.hpp"

namespace vidlark {

std::string write_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string write_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool nests_deeper_than(const Json& value, size_t limit) {
  std::vector<std::pair<const Json*, size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    if (depth + 1 > limit) return true;
    for (const Json& child : *at) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

std::optional<size_t> first_bracket_deeper_than(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return i;
        break;
      case ']':
      case '}':
        // An unmatched closer is the parser's syntax error to report.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::string nesting_too_deep_message() {
  return "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

Result<Json> parse_json(std::string_view text, const Json::parser_callback_t& keep) {
  if (first_bracket_deeper_than(text)) return fail(nesting_too_deep_message());
  try {
    return Json::parse(text, keep);
  } catch (const Json::exception& e) {
    // The library prefixes an internal code ("[json.exception.parse_error.101] ").
    std::string what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (const auto end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
    }
    return fail(std::move(what));
  }
}

namespace schema {

TypePtr string() {
  static const auto t = std::make_shared<const Type>(Type{Kind::String});
  return t;
}
TypePtr boolean() {
  static const auto t = std::make_shared<const Type>(Type{Kind::Bool});
  return t;
}
TypePtr number() {
  static const auto t = std::make_shared<const Type>(Type{Kind::Number});
  return t;
}
TypePtr timestamp() {
  static const auto t = std::make_shared<const Type>(Type{Kind::Timestamp});
  return t;
}
TypePtr nullable(TypePtr type) {
  Type copy = *type;
  copy.nullable = true;
  return std::make_shared<const Type>(std::move(copy));
}
TypePtr array_of(TypePtr element) {
  Type t{Kind::Array};
  t.element = std::move(element);
  return std::make_shared<const Type>(std::move(t));
}
TypePtr record(std::string name, std::vector<Field> fields) {
  Type t{Kind::Record};
  t.record_name = std::move(name);
  t.fields = std::move(fields);
  return std::make_shared<const Type>(std::move(t));
}

}  // namespace schema

namespace {

using schema::Kind;
using schema::Type;

// " at line 3 column 7": where the byte at `offset` sits, as the record reader reports it.
std::string position_text(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// nlohmann's SAX events carry no position; this iterator publishes how far the lexer
// has read, which is exactly the position just after the token an event is about.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char** cursor) : at_(at), cursor_(cursor) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    *cursor_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** cursor_;
};

std::string expected_text(const Type& type) {
  std::string text;
  switch (type.kind) {
    case Kind::String:
      text = "a string";
      break;
    case Kind::Bool:
      text = "a boolean";
      break;
    case Kind::Number:
      text = "a number";
      break;
    case Kind::Timestamp:
      text = "an RFC 3339 time stamp";
      break;
    case Kind::Record:
      text = "struct " + type.record_name;
      break;
    case Kind::Array:
      text = "a sequence";
      break;
  }
  if (type.nullable) text += " or null";
  return text;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + write_compact_json(value);
    default:
      return "value";
  }
}

class RecordReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  RecordReader(const Type& root, std::string_view text, bool with_position)
      : root_(root), text_(text), cursor_(text.data()), with_position_(with_position) {}

  const char** cursor() { return &cursor_; }
  std::optional<Json>& result() { return result_; }
  const std::string& error() const { return error_; }

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) { return number(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return number(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return number(Json(v)); }
  bool string(string_t& v) { return scalar(Json(std::move(v))); }
  bool binary(binary_t&) { return scalar(Json(nullptr)); }

  bool start_object(std::size_t) {
    if (skipping_container()) return true;
    const Type* type = expected();
    if (type->kind != Kind::Record) return type_error("map", *type);
    frames_.push_back(Frame{type, std::vector<Json>(type->fields.size()),
                            std::vector<bool>(type->fields.size()), nullptr, Json::array()});
    return true;
  }

  bool key(string_t& name) {
    if (skip_depth_ > 0) return true;
    Frame& frame = frames_.back();
    frame.field = nullptr;
    for (size_t i = 0; i < frame.type->fields.size(); ++i) {
      if (frame.type->fields[i].name != name) continue;
      if (frame.seen[i]) return fail("duplicate field `" + name + "`");
      frame.field = &frame.type->fields[i];
      return true;
    }
    skip_next_ = true;  // an undeclared member is read past and dropped
    return true;
  }

  bool end_object() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    Json out = Json::object();
    for (size_t i = 0; i < frame.type->fields.size(); ++i) {
      const schema::Field& field = frame.type->fields[i];
      if (!frame.seen[i] && field.required) return fail("missing field `" + field.name + "`");
      out[field.name] = std::move(frame.slots[i]);
    }
    return deliver(std::move(out));
  }

  bool start_array(std::size_t) {
    if (skipping_container()) return true;
    const Type* type = expected();
    if (type->kind != Kind::Array) return type_error("sequence", *type);
    frames_.push_back(Frame{type, {}, {}, nullptr, Json::array()});
    return true;
  }

  bool end_array() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    Json out = std::move(frames_.back().items);
    frames_.pop_back();
    return deliver(std::move(out));
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    // Keep nlohmann's description of the fault, with our own position format.
    std::string what = ex.what();
    const auto colon = what.find(": ");
    error_ = colon == std::string::npos ? what : what.substr(colon + 2);
    append_position(position);
    return false;
  }

 private:
  struct Frame {
    const Type* type;
    std::vector<Json> slots;  // records: one per declared field
    std::vector<bool> seen;
    const schema::Field* field;  // records: the member whose value comes next
    Json items;                  // arrays
  };

  const Type* expected() const {
    if (frames_.empty()) return &root_;
    const Frame& frame = frames_.back();
    return frame.type->kind == Kind::Array ? frame.type->element.get() : frame.field->type.get();
  }

  std::string member_suffix() const {
    if (frames_.empty() || frames_.back().type->kind != Kind::Record || !frames_.back().field)
      return "";
    return " for member `" + frames_.back().field->name + "`";
  }

  bool skipping_container() {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (skip_next_) {
      skip_next_ = false;
      skip_depth_ = 1;
      return true;
    }
    return false;
  }

  // The lexer reads one character past a number to find its end; report the number's own end.
  bool number(Json value) {
    const bool looked_ahead = cursor_ != text_.data() + text_.size();
    if (looked_ahead) --cursor_;
    const bool ok = scalar(std::move(value));
    if (looked_ahead) ++cursor_;
    return ok;
  }

  bool scalar(Json value) {
    if (skip_depth_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    const Type& type = *expected();
    if (value.is_null() && type.nullable) return deliver(std::move(value));
    switch (type.kind) {
      case Kind::String:
        if (value.is_string()) return deliver(std::move(value));
        break;
      case Kind::Bool:
        if (value.is_boolean()) return deliver(std::move(value));
        break;
      case Kind::Number:
        if (value.is_number()) return deliver(Json(value.get<double>()));
        break;
      case Kind::Timestamp:
        if (value.is_string()) {
          const auto parsed = parse_rfc3339(value.get_ref<const std::string&>());
          if (!parsed)
            return fail("invalid time stamp " + write_compact_json(value) +
                        ", expected an RFC 3339 date and time" + member_suffix());
          return deliver(Json(format_rfc3339(*parsed)));
        }
        break;
      case Kind::Record:
      case Kind::Array:
        break;
    }
    return type_error(describe(value), type);
  }

  bool deliver(Json value) {
    if (frames_.empty()) {
      result_ = std::move(value);
      return true;
    }
    Frame& frame = frames_.back();
    if (frame.type->kind == Kind::Array) {
      frame.items.push_back(std::move(value));
      return true;
    }
    const auto index = static_cast<size_t>(frame.field - frame.type->fields.data());
    frame.slots[index] = std::move(value);
    frame.seen[index] = true;
    frame.field = nullptr;
    return true;
  }

  bool type_error(const std::string& unexpected, const Type& type) {
    return fail("invalid type: " + unexpected + ", expected " + expected_text(type) +
                member_suffix());
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    append_position(static_cast<size_t>(cursor_ - text_.data()));
    return false;
  }

  void append_position(size_t offset) {
    if (with_position_) error_ += position_text(text_, offset);
  }

  const Type& root_;
  std::string_view text_;
  const char* cursor_;
  bool with_position_;
  std::vector<Frame> frames_;
  int skip_depth_ = 0;
  bool skip_next_ = false;
  std::optional<Json> result_;
  std::string error_;
};

Result<Json> read_with(std::string_view text, const schema::TypePtr& type, bool with_position) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail(with_position ? "unexpected byte-order mark at line 1 column 1"
                              : "unexpected byte-order mark");
  }
  if (const auto deep = first_bracket_deeper_than(text)) {
    std::string message = nesting_too_deep_message();
    if (with_position) message += position_text(text, *deep + 1);
    return fail(std::move(message));
  }
  RecordReader reader(*type, text, with_position);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const bool ok = Json::sax_parse(CountingIterator(begin, reader.cursor()),
                                  CountingIterator(end, reader.cursor()), &reader);
  if (!ok || !reader.result()) return fail(reader.error());
  return std::move(*reader.result());
}

}  // namespace

Result<Json> read_json_record(std::string_view text, const schema::TypePtr& type) {
  return read_with(text, type, true);
}

Result<Json> check_json_record(const Json& value, const schema::TypePtr& type) {
  return read_with(write_compact_json(value), type, false);
}

}  // namespace vidlark
