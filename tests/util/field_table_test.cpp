#include "util/field_table.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vidlark::fields {
namespace {

enum class Shape { Round, Square };
constexpr std::array<std::pair<Shape, std::string_view>, 2> kShapes = {
    {{Shape::Round, "round"}, {Shape::Square, "square"}}};
constexpr std::string_view kColours[] = {"red", "blue"};

struct Inner {
  std::string label = "none";
  std::vector<std::string> colours = {"red"};
  bool operator==(const Inner&) const = default;
};

struct Item {
  std::string id;
  Shape shape = Shape::Square;
  std::optional<Timestamp> seen{};
  std::optional<Inner> extra{};
  std::string note{};
  bool operator==(const Item&) const = default;
};

struct Outer {
  Item item;
  double size = 1;
  bool operator==(const Outer&) const = default;
};

const Table<Inner>& inner_fields() {
  static const Table<Inner> table = {
      optional("label", &Inner::label, text()).refusing("label must be text"),
      optional("colours", &Inner::colours, texts_of(kColours)),
  };
  return table;
}

const Table<Item>& item_fields() {
  static const Table<Item> table = {
      required("id", &Item::id, text()).refusing("id must be text"),
      optional("shape", &Item::shape, choice(kShapes)).refusing("shape must be text"),
      maybe("seen", &Item::seen, time()).refusing("seen must be a time or null"),
      maybe("extra", &Item::extra, record("Inner", inner_fields()), Absent::LeftOut)
          .refusing("extra must be an object of texts"),
      text_unless_empty("note", &Item::note),
  };
  return table;
}

const Table<Outer>& outer_fields() {
  static const auto table = joined<Outer>(
      {flatten(&Outer::item, item_fields()), {optional("size", &Outer::size, number())}});
  return table;
}

Result<Outer> read(std::string_view text) {
  static const auto type = record_schema("Outer", outer_fields());
  auto checked = read_json_record(text, type);
  if (!checked) return std::unexpected(checked.error());
  return decode(*checked, outer_fields());
}

TEST(FieldTable, EncodesInTableOrderAndReadsBackTheSame) {
  Outer full{
      {"a", Shape::Round, parse_rfc3339("2024-05-01T12:00:00+02:00"), Inner{"x", {"blue"}}, "n"},
      2.5};
  const std::string text = write_compact_json(encode(full, outer_fields()));
  EXPECT_EQ(text, R"({"id":"a","shape":"round","seen":"2024-05-01T10:00:00Z",)"
                  R"("extra":{"label":"x","colours":["blue"]},"note":"n","size":2.5})");
  EXPECT_EQ(*read(text), full);
  // None is written as null or left out, as each member says; an empty note is left out.
  EXPECT_EQ(write_compact_json(encode(Outer{{"b"}}, outer_fields())),
            R"({"id":"b","shape":"square","seen":null,"size":1.0})");
}

TEST(FieldTable, MissingNullAndUnknownValuesReadAsTheDefaults) {
  const struct {
    const char* name;
    const char* text;
    Outer expected;
  } cases[] = {
      {"only the required member", R"({"id": "a"})", {{"a"}}},
      {"null for every optional one",
       R"({"id": "a", "shape": null, "seen": null, "extra": null,
          "size": null})",
       {{"a"}}},
      {"a choice and a colour this version does not know",
       R"({"id": "a", "shape": "hexagon", "extra": {"colours": ["green", "blue"]}})",
       {{"a", Shape::Square, std::nullopt, Inner{"none", {"blue"}}}}},
      {"members it does not declare", R"({"id": "a", "later": {"x": 1}})", {{"a"}}},
  };
  for (const auto& c : cases) {
    const auto got = read(c.text);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST(FieldTable, TheSchemaRefusesWhatTheTableDoesNotHold) {
  const struct {
    const char* text;
    const char* refusal;
  } cases[] = {
      {R"({"shape": "round"})", "missing field `id` at line 1 column 18"},
      {R"({"id": "a", "note": null})",
       "invalid type: null, expected a string for member `note` at line 1 column 24"},
      {R"({"id": "a", "extra": {"colours": "red"}})",
       "invalid type: string \"red\", expected a sequence or null for member `colours` at line 1 "
       "column 38"},
  };
  for (const auto& c : cases) {
    const auto got = read(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.refusal) << c.text;
  }
}

TEST(FieldTable, ASentValueOfTheWrongKindGetsItsMembersRefusal) {
  const struct {
    Json sent;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{{"id", "a"}, {"seen", nullptr}, {"extra", {{"colours", {"red"}}}}}, nullptr},
      {{{"id", "a"}, {"size", "big"}}, nullptr},  // a member without a refusal is the schema's
      {{{"shape", "round"}}, "id must be text"},
      {{{"id", 1}}, "id must be text"},
      {{{"id", "a"}, {"shape", nullptr}}, "shape must be text"},
      {{{"id", "a"}, {"seen", "yesterday"}}, "seen must be a time or null"},
      {{{"id", "a"}, {"extra", {{"label", nullptr}}}}, "extra must be an object of texts"},
      {{{"id", "a"}, {"extra", {{"colours", {1}}}}}, "extra must be an object of texts"},
  };
  for (const auto& c : cases) {
    const auto checked = check_sent(c.sent, outer_fields());
    if (!c.refusal) {
      EXPECT_TRUE(checked) << c.sent.dump();
      continue;
    }
    ASSERT_FALSE(checked) << c.sent.dump();
    EXPECT_EQ(checked.error().message(), c.refusal) << c.sent.dump();
  }
}

}  // namespace
}  // namespace vidlark::fields
