#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vidlark {

// Insertion-ordered, so records are written with their members in declaration order.
using Json = nlohmann::ordered_json;

// Two-space pretty print, non-ASCII as UTF-8, no final line feed: the stored-file format.
std::string write_pretty_json(const Json& value);
std::string write_compact_json(const Json& value);

// Deeper documents are refused before anything walks them recursively (nlohmann's writer
// and comparisons recurse once per level, so a long enough chain of brackets would
// exhaust a thread's stack).
inline constexpr size_t kMaxJsonDepth = 256;

// Whether `value` nests containers deeper than `limit` levels; measured without recursion.
bool nests_deeper_than(const Json& value, size_t limit = kMaxJsonDepth);

// Where the text opens its bracket number `limit` + 1 without closing the earlier ones:
// read from the bytes alone, strings and their escapes respected, so a document can be
// refused before any parser builds (and, for ordered objects, copies) its levels.
std::optional<size_t> first_bracket_deeper_than(std::string_view text,
                                                size_t limit = kMaxJsonDepth);

// "nesting deeper than 256 levels"
std::string nesting_too_deep_message();

// Any JSON document; a syntax error fails with the parser's message ("parse error at line
// 1, column 3: syntax error while parsing object key - …"), a document nested deeper than
// kMaxJsonDepth with `nesting_too_deep_message()`.
// `keep` (nlohmann's parser callback) can drop values as they are read.
Result<Json> parse_json(std::string_view text, const Json::parser_callback_t& keep = nullptr);

namespace schema {

struct Type;
using TypePtr = std::shared_ptr<const Type>;

struct Field {
  std::string name;
  TypePtr type;
  bool required = true;  // an optional member that is missing reads as null
};

enum class Kind { String, Bool, Number, Timestamp, Record, Array };

struct Type {
  Kind kind;
  bool nullable = false;
  std::string record_name{};    // Record
  std::vector<Field> fields{};  // Record, in output order
  TypePtr element{};            // Array
};

TypePtr string();
TypePtr boolean();
TypePtr number();     // integers are accepted and become doubles
TypePtr timestamp();  // an RFC 3339 string, rewritten in its UTC form
TypePtr nullable(TypePtr type);
TypePtr array_of(TypePtr element);
TypePtr record(std::string name, std::vector<Field> fields);

}  // namespace schema

// Strict reading of a record document: every declared member is checked, undeclared
// members are dropped, a member given twice, a missing required member, a value of the
// wrong type or a bad time stamp fail with a message naming the problem, the member and
// the line and column. The answer holds the declared members only, in declared order.
Result<Json> read_json_record(std::string_view text, const schema::TypePtr& type);

// The same checks on a value that is already parsed (command arguments); the message then
// carries no position.
Result<Json> check_json_record(const Json& value, const schema::TypePtr& type);

}  // namespace vidlark
