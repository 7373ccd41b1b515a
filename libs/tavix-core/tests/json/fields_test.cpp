#include "tavix/json/fields.hpp"

#include <array>

#include <gtest/gtest.h>

namespace json = tavix_core::json;

namespace {

enum class Mode { Off, On };
constexpr std::array<json::EnumText<Mode>, 2> kModes{{{"off", Mode::Off}, {"on", Mode::On}}};

constexpr std::string_view kDoc = R"({
  "name": "x",
  "port": 70000,
  "flag": "yes",
  "count": 12,
  "ratio": 1.5,
  "mode": "On",
  "nothing": null,
  "list": {},
  "neg": -1,
  "whole_float": 3.0
})";

class FieldsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto r = json::parse(kDoc);
    ASSERT_TRUE(r.ok()) << r.error().text();
    doc_ = std::move(r).value();
  }
  json::Fields fields() const { return json::Fields::of(doc_).value(); }
  json::Value doc_;
};

TEST_F(FieldsTest, ErrorsNameTheFieldAndItsPosition) {
  auto f = fields();
  struct Case {
    tavix_core::Status status;
    const char* text;
  };
  const Case kCases[] = {
      {f.uint("port", 0, 65535).error(),
       "field `port` must be a whole number from 0 to 65535, found the integer 70000 at line 3 column 11"},
      {f.boolean("flag", false).error(),
       "field `flag` must be true or false, found the string \"yes\" at line 4 column 11"},
      {f.string("count", "").error(), "field `count` must be a string, found the integer 12 at line 5 column 12"},
      {f.uint("ratio", 0).error(),
       "field `ratio` must be a whole number from 0 to 18446744073709551615, found the number 1.5 at line 6 column 12"},
      {f.enumeration("mode", Mode::Off, kModes).error(),
       "field `mode` must be one of `off`, `on`, found the string \"On\" at line 7 column 11"},
      {f.string("nothing", "").error(), "field `nothing` must be a string, found null at line 8 column 14"},
      {f.array("list").error(), "field `list` must be an array, found an object at line 9 column 11"},
      {f.uint("neg", 0).error(),
       "field `neg` must be a whole number from 0 to 18446744073709551615, found the integer -1 at line 10 column 10"},
      {f.uint("whole_float", 0).error(),
       "field `whole_float` must be a whole number from 0 to 18446744073709551615, found the number 3.0 at line 11 "
       "column 18"},
      {f.required_string("absent").error(), "missing field `absent` at line 1 column 1"},
      {json::Fields::of(json::Value("s"), "a profile").error(), "expected a profile, found the string \"s\""},
  };
  for (const auto& c : kCases) {
    ASSERT_FALSE(c.status.ok());
    EXPECT_EQ(c.status.error().text(), c.text);
    EXPECT_TRUE(c.status.error().is_message());
  }
}

TEST_F(FieldsTest, ReadsPresentValuesAndFallsBackForMissingOnes) {
  auto f = fields();
  EXPECT_EQ(f.string("name", "d").value(), "x");
  EXPECT_EQ(f.string("absent", "d").value(), "d");
  EXPECT_EQ(f.uint("count", 0, 12).value(), 12u);
  EXPECT_EQ(f.uint("absent", 7).value(), 7u);
  EXPECT_EQ(f.number("ratio", 0).value(), 1.5);
  EXPECT_EQ(f.number("count", 0).value(), 12.0);
  EXPECT_EQ(f.enumeration("absent", Mode::On, kModes).value(), Mode::On);
  EXPECT_FALSE(f.optional_string("nothing").value().has_value());
  EXPECT_FALSE(f.optional_string("absent").value().has_value());
  EXPECT_EQ(f.optional_string("name").value(), "x");
  EXPECT_FALSE(f.optional_uint("nothing").value().has_value());
  EXPECT_EQ(f.optional_uint("count").value(), 12u);
  EXPECT_TRUE(f.array("absent").value()->empty());
  EXPECT_TRUE(f.fields("list").value().object().empty());
  EXPECT_TRUE(f.fields("absent").value().object().empty());
  EXPECT_FALSE(f.optional_string("count").ok());
}

TEST(EnumOf, ExactTextOnly) {
  EXPECT_EQ(json::enum_of<Mode>(json::Value("on"), "m", kModes).value(), Mode::On);
  EXPECT_FALSE(json::enum_of<Mode>(json::Value("ON"), "m", kModes).ok());
  EXPECT_FALSE(json::enum_of<Mode>(json::Value(1), "m", kModes).ok());
}

}  // namespace
