// The theme-set document: golden files and the values that matter most.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "test_support.hpp"
#include "theme/theme_json.hpp"

namespace tavix::theme {
namespace {

namespace json = tavix_core::json;

struct GoldenCase {
  const char* file;
  const char* mono;
  std::size_t dark, light;
  float zoom;
};

// Regenerate with TAVIX_UPDATE_GOLDEN=1 and review the diff.
constexpr GoldenCase kGolden[] = {
    {"theme-tavix-dark-light.json", "JetBrains Mono", 0, 9, 1.0f},
    {"theme-midnight-paper.json", "DejaVu Sans Mono", 5, 10, 1.1f},
};

std::filesystem::path golden_dir() { return tavix_test::source_dir() / "apps/desktop/tests/theme/golden"; }

TEST(ThemeJson, MatchesGoldenDocuments) {
  bool update = std::getenv("TAVIX_UPDATE_GOLDEN") != nullptr;
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.file);
    std::string doc = theme_json(c.mono, c.dark, c.light, c.zoom) + "\n";
    auto path = golden_dir() / c.file;
    if (update) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << doc;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: run with TAVIX_UPDATE_GOLDEN=1";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(doc, golden.str());
  }
}

class Doc {
 public:
  explicit Doc(const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok());
    if (v) root_ = std::move(*v);
  }
  const json::Object& theme(int i) const { return root_.as_object().find("themes")->as_array()[i].as_object(); }
  std::string color(int i, const char* key) const {
    return theme(i).find("colors")->as_object().find(key)->as_string();
  }
  const json::Value& root() const { return root_; }

 private:
  json::Value root_;
};

TEST(ThemeJson, DefaultThemesCarryTheHouseColours) {
  std::string text = theme_json("JetBrains Mono", 0, 9, 1.0f);
  Doc d(text);
  EXPECT_EQ(d.color(0, "background"), "#0E1014FF");
  EXPECT_EQ(d.color(0, "foreground"), "#E7E9EEFF");
  EXPECT_EQ(d.color(0, "primary.hover.background"), "#4F8CFFE5");
  EXPECT_EQ(d.color(0, "ring"), "#4F8CFF99");
  EXPECT_EQ(d.color(0, "selection.background"), "#4F8CFF59");
  EXPECT_EQ(d.color(0, "overlay"), "#00000099");
  EXPECT_EQ(d.color(0, "danger.background"), "#F85048FF");
  EXPECT_EQ(d.color(0, "success.background"), "#3EB94FFF");
  EXPECT_EQ(d.color(0, "warning.background"), "#D29921FF");
  EXPECT_EQ(d.color(0, "scrollbar.background"), "#00000000");
  EXPECT_EQ(d.color(1, "background"), "#FFFFFFFF");
  EXPECT_EQ(d.color(1, "foreground"), "#1E2329FF");
  EXPECT_EQ(d.color(1, "selection.background"), "#2F6FEB59");
  EXPECT_EQ(d.color(1, "overlay"), "#0000004D");
  EXPECT_EQ(d.color(1, "danger.background"), "#CF212DFF");
  EXPECT_EQ(d.color(1, "success.background"), "#1A7F37FF");
  for (int i = 0; i < 2; ++i)
    for (const char* key :
         {"primary.foreground", "danger.foreground", "success.foreground", "warning.foreground", "info.foreground"})
      EXPECT_EQ(d.color(i, key), "#FFFFFF") << key;
  // Compact: nothing between the tokens.
  EXPECT_EQ(text, json::to_compact(d.root()));
  EXPECT_EQ(
      text.rfind("{\"name\":\"Tavix\",\"author\":\"Tavix\",\"themes\":[{\"name\":\"Tavix Dark\",\"mode\":\"dark\","
                 "\"font.size\":15.0,\"mono_font.family\":\"JetBrains Mono\",\"mono_font.size\":12.0,"
                 "\"radius\":6,\"radius.lg\":8,\"shadow\":false,\"colors\":{\"background\":",
                 0),
      0u);
}

TEST(ThemeJson, ShapeAndOrder) {
  Doc d(theme_json("Menlo", 5, 10, 1.0f));
  const json::Object& root = d.root().as_object();
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.members()[0].first, "name");
  EXPECT_EQ(root.members()[1].first, "author");
  EXPECT_EQ(root.members()[2].first, "themes");
  for (int i = 0; i < 2; ++i) {
    const json::Object& t = d.theme(i);
    // The names stay those of the house themes whatever rows were chosen.
    EXPECT_EQ(t.find("name")->as_string(), i == 0 ? "Tavix Dark" : "Tavix Light");
    EXPECT_EQ(t.find("mode")->as_string(), i == 0 ? "dark" : "light");
    EXPECT_EQ(t.find("colors")->as_object().size(), 71u);
    const json::Object& hl = t.find("highlight")->as_object();
    ASSERT_EQ(hl.size(), 10u);
    EXPECT_EQ(hl.members().back().first, "syntax");
    const json::Object& syntax = hl.members().back().second.as_object();
    ASSERT_EQ(syntax.size(), 27u);
    for (const auto& [name, style] : syntax) {
      bool comment = name == "comment" || name == "comment.doc";
      EXPECT_EQ(style.as_object().size(), comment ? 2u : 1u) << name;
      if (comment) {
        EXPECT_EQ(style.as_object().find("font_style")->as_string(), "italic");
      }
    }
    for (const auto& [key, value] : t.find("colors")->as_object()) {
      const std::string& s = value.as_string();
      EXPECT_TRUE(s.size() == 9 || s == "#FFFFFF") << key << " " << s;
    }
  }
  EXPECT_EQ(d.color(0, "background"), "#0A0F1DFF");  // Midnight 0A0F1E, truncated
  EXPECT_EQ(d.color(1, "background"), "#FBF8F3FF");  // Paper bg
}

TEST(ThemeJson, OnlyTheMonospaceSizeFollowsTheZoom) {
  struct Case {
    float zoom;
    const char* mono_size;
  };
  const Case cases[] = {{0.6f, "7.200000286102295"}, {1.0f, "12.0"}, {1.1f, "13.200000762939453"}, {2.5f, "30.0"}};
  for (const Case& c : cases) {
    std::string text = theme_json("m", 0, 9, c.zoom);
    EXPECT_NE(text.find(std::string("\"mono_font.size\":") + c.mono_size + ","), std::string::npos) << c.zoom;
    EXPECT_NE(text.find("\"font.size\":15.0,"), std::string::npos);
  }
  std::string inf = theme_json("m", 0, 9, std::numeric_limits<float>::infinity());
  EXPECT_NE(inf.find("\"mono_font.size\":null,"), std::string::npos);
}

}  // namespace
}  // namespace tavix::theme
