#pragma once

// A stored record described once: one table of its members, from which its schema (what the
// strict record reader checks), its decoder and its encoder all follow. A new member is one
// line of the record's table.
//
//   const fields::Table<HistoryItem>& history_item_fields() {
//     static const fields::Table<HistoryItem> table = {
//         fields::required("id", &HistoryItem::id, fields::text()),
//         fields::required("timestamp", &HistoryItem::timestamp, fields::time()),
//         fields::optional("note", &HistoryItem::note, fields::text()),  // a later member
//     };
//     return table;
//   }
//   schema:  fields::record_schema("HistoryItem", history_item_fields())
//   decoder: fields::decode(checked_json, history_item_fields())
//   encoder: fields::encode(item, history_item_fields())
//
// Each member is written in table order, so the table's order is the file's. How a member is
// present decides how older and newer files read:
//   required   must be in the file; written always.
//   optional   may be missing or null, and then keeps the value of a default-made record;
//              written always. A member added later is optional, so files of earlier
//              versions load with its default.
//   maybe      a std::optional member: missing or null reads as none; none is written as
//              null, or left out (Absent::LeftOut).
// A value's codec says how it looks in the file. A codec may answer nullopt for a value this
// version does not take (a choice it does not know), which reads as the member's default, so
// a newer file still loads. Members of a record that another record carries flat among its
// own (the yt-dlp settings inside the settings) are lifted into it with `flatten`.
// `refusing` gives a member the text that `check_sent` answers for a value of the wrong kind
// sent by a page, before the schema's own (English) message could.

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"
#include "util/rfc3339.hpp"

namespace vidlark::fields {

template <class V>
struct Codec {
  schema::TypePtr type;
  // Takes a value that the strict reader has checked against `type`.
  std::function<std::optional<V>(const Json&)> read;
  std::function<Json(const V&)> write;
};

Codec<std::string> text();
Codec<bool> flag();
Codec<double> number();
Codec<Timestamp> time();  // written in its UTC form
Codec<std::vector<std::string>> texts();
// One of `names`, else nothing (the member keeps its default).
Codec<std::string> text_of(std::span<const std::string_view> names);
// The elements that are one of `names`; the others are dropped.
Codec<std::vector<std::string>> texts_of(std::span<const std::string_view> names);

// An enumeration written by its name; a name this version does not know reads as nothing.
// `names` must outlive the codec (a table at namespace scope).
template <class E, size_t N>
Codec<E> choice(const std::array<std::pair<E, std::string_view>, N>& names) {
  return {schema::string(),
          [&names](const Json& value) -> std::optional<E> {
            for (const auto& [choice, name] : names) {
              if (name == value.get_ref<const std::string&>()) return choice;
            }
            return std::nullopt;
          },
          [&names](const E& value) {
            for (const auto& [choice, name] : names) {
              if (choice == value) return Json(name);
            }
            return Json(names.front().second);
          }};
}

template <class R>
struct Member {
  schema::Field field;
  // Sets the member from its checked value, which is null when the member is missing.
  std::function<void(R&, const Json&)> read;
  // The member's value in the file, or nullopt to leave the member out.
  std::function<std::optional<Json>(const R&)> write;
  const char* wrong_kind = nullptr;    // check_sent's answer; none: the schema's
  bool null_fits = false;              // whether a page may send null for it
  std::string_view wrong_kind_code{};  // the code a page words that answer by; may be empty

  Member refusing(const char* refusal, std::string_view code = {}) && {
    wrong_kind = refusal;
    wrong_kind_code = code;
    return std::move(*this);
  }
};

template <class R>
using Table = std::vector<Member<R>>;

template <class R, class V>
Member<R> required(std::string name, V R::*member, Codec<V> codec) {
  auto read = codec.read;
  auto write = codec.write;
  return {{std::move(name), codec.type, true},
          [member, read](R& record, const Json& value) {
            if (auto got = read(value)) record.*member = std::move(*got);
          },
          [member, write](const R& record) { return std::optional<Json>(write(record.*member)); }};
}

template <class R, class V>
Member<R> optional(std::string name, V R::*member, Codec<V> codec) {
  auto read = codec.read;
  auto write = codec.write;
  return {{std::move(name), schema::nullable(codec.type), false},
          [member, read](R& record, const Json& value) {
            if (value.is_null()) return;
            if (auto got = read(value)) record.*member = std::move(*got);
          },
          [member, write](const R& record) { return std::optional<Json>(write(record.*member)); }};
}

enum class Absent { Null, LeftOut };

template <class R, class V>
Member<R> maybe(std::string name, std::optional<V> R::*member, Codec<V> codec,
                Absent absent = Absent::Null) {
  auto read = codec.read;
  auto write = codec.write;
  return {{std::move(name), schema::nullable(codec.type), false},
          [member, read](R& record, const Json& value) {
            record.*member = value.is_null() ? std::nullopt : read(value);
          },
          [member, write, absent](const R& record) -> std::optional<Json> {
            const auto& held = record.*member;
            if (held) return write(*held);
            if (absent == Absent::Null) return Json(nullptr);
            return std::nullopt;
          },
          nullptr,
          true};
}

// A text written only when it is not empty, which is what a file without it reads as.
// `type`: schema::nullable(schema::string()) where a file may also hold null for it.
template <class R>
Member<R> text_unless_empty(std::string name, std::string R::*member,
                            schema::TypePtr type = schema::string()) {
  return {{std::move(name), std::move(type), false},
          [member](R& record, const Json& value) {
            if (value.is_string()) record.*member = value.get<std::string>();
          },
          [member](const R& record) -> std::optional<Json> {
            if ((record.*member).empty()) return std::nullopt;
            return Json(record.*member);
          }};
}

template <class R>
schema::TypePtr record_schema(std::string name, const Table<R>& table) {
  std::vector<schema::Field> fields;
  fields.reserve(table.size());
  for (const auto& member : table) fields.push_back(member.field);
  return schema::record(std::move(name), std::move(fields));
}

// `checked` is a record the strict reader has passed, or one built in its form (a missing
// member reads as null). Members the table does not name keep their values in `into`.
template <class R>
R decode(const Json& checked, const Table<R>& table, R into = {}) {
  static const Json kMissing;
  for (const auto& member : table) {
    const auto it = checked.find(member.field.name);
    member.read(into, it == checked.end() ? kMissing : *it);
  }
  return into;
}

template <class R>
void encode_into(const R& record, const Table<R>& table, Json& out) {
  for (const auto& member : table) {
    if (auto value = member.write(record)) out[member.field.name] = std::move(*value);
  }
}

template <class R>
Json encode(const R& record, const Table<R>& table) {
  Json out = Json::object();
  encode_into(record, table, out);
  return out;
}

// A record as the value of another's member. `table` must outlive the codec (a static table).
template <class R>
Codec<R> record(std::string name, const Table<R>& table) {
  return {record_schema(std::move(name), table),
          [&table](const Json& value) { return std::optional<R>(decode(value, table)); },
          [&table](const R& value) { return encode(value, table); }};
}

// The members of the record that `member` holds, carried flat in the outer record.
template <class Outer, class Inner>
Table<Outer> flatten(Inner Outer::*member, const Table<Inner>& inner) {
  Table<Outer> lifted;
  lifted.reserve(inner.size());
  for (const auto& each : inner) {
    lifted.push_back(
        {each.field,
         [member, read = each.read](Outer& record, const Json& value) {
           read(record.*member, value);
         },
         [member, write = each.write](const Outer& record) { return write(record.*member); },
         each.wrong_kind, each.null_fits, each.wrong_kind_code});
  }
  return lifted;
}

// Tables one after the other, for a record made of parts.
template <class R>
Table<R> joined(std::initializer_list<Table<R>> parts) {
  Table<R> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Whether a value a page sent has the kind of `type`: null fits no kind, a record's members
// may be missing but those present must fit, a time stamp must read as one.
bool fits(const Json& value, const schema::Type& type);

// Before the schema: the first member with a refusal that is missing while required, or
// present with a value of the wrong kind, is answered with its refusal.
template <class R>
Status check_sent(const Json& sent, const Table<R>& table) {
  for (const auto& member : table) {
    if (!member.wrong_kind) continue;
    const auto it = sent.find(member.field.name);
    const bool refused =
        it == sent.end() ? member.field.required
                         : !((member.null_fits && it->is_null()) || fits(*it, *member.field.type));
    if (refused) return fail(member.wrong_kind, member.wrong_kind_code);
  }
  return {};
}

}  // namespace vidlark::fields
