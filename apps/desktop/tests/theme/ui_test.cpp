// ui.json reading and writing, the start-up state, theme names and zoom steps.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "theme/ui.hpp"

namespace tavix::theme {
namespace {

Prefs prefs(std::optional<std::string> dark, std::optional<std::string> light, std::optional<std::string> mode,
            std::optional<double> zoom) {
  return Prefs{std::move(dark), std::move(light), std::move(mode), zoom};
}

struct ReadCase {
  const char* name;
  const char* bytes;
  Prefs expected;
};

TEST(Prefs, ReadsObjectsAndFourElementArraysElseNothing) {
  const ReadCase cases[] = {
      {"empty", "", {}},
      {"not json", "dark", {}},
      {"object", R"({"dark_theme":"Graphite","light_theme":"Fog","mode":"light","zoom":1.25})",
       prefs("Graphite", "Fog", "light", 1.25)},
      {"white space around", " \t\r\n{\"mode\": \"system\"}\n\n", prefs({}, {}, "system", {})},
      {"nulls", R"({"dark_theme":null,"light_theme":null,"mode":null,"zoom":null})", {}},
      {"unknown keys skipped", R"({"foo":[1,{"x":2}],"mode":"system","Zoom":"x"})", prefs({}, {}, "system", {})},
      {"integer zoom", R"({"zoom":3})", prefs({}, {}, {}, 3.0)},
      {"zoom as text drops all", R"({"dark_theme":"Graphite","zoom":"1.2"})", {}},
      {"theme not text drops all", R"({"dark_theme":3,"mode":"light"})", {}},
      {"mode not text drops all", R"({"mode":true,"zoom":2})", {}},
      {"key twice drops all", R"({"mode":"light","mode":"dark"})", {}},
      {"array", R"(["Graphite",null,"system",1.25])", prefs("Graphite", {}, "system", 1.25)},
      {"array of three", R"(["Graphite",null,"system"])", {}},
      {"array of five", R"(["Graphite",null,"system",1.25,null])", {}},
      {"array with wrong type", R"(["Graphite",null,"system","1.25"])", {}},
      {"text after value", R"({"mode":"light"} x)", {}},
      {"number at top", "1.5", {}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_prefs(c.bytes), c.expected) << c.name;
}

struct BuildCase {
  const char* name;
  Prefs prefs;
  std::optional<std::string_view> dev;
  bool system_dark;
  std::size_t dark, light;
  Mode mode;
  bool is_dark;
  float zoom;
};

TEST(Ui, StartUpStateFromPrefsAndDevTheme) {
  const BuildCase cases[] = {
      {"no file", {}, {}, false, 0, 9, Mode::Dark, true, 1.0f},
      {"light theme as dark choice", prefs("paper", {}, {}, {}), {}, false, 0, 9, Mode::Dark, true, 1.0f},
      {"dark theme as light choice", prefs({}, "Graphite", {}, {}), {}, false, 0, 9, Mode::Dark, true, 1.0f},
      {"folded light name", prefs({}, "PAPER", "light", {}), {}, false, 0, 10, Mode::Light, false, 1.0f},
      {"mode is case-sensitive", prefs({}, {}, "Light", {}), {}, false, 0, 9, Mode::Dark, true, 1.0f},
      {"mode dark", prefs({}, {}, "dark", {}), {}, false, 0, 9, Mode::Dark, true, 1.0f},
      {"system light", prefs("Midnight", "Fog", "system", {}), {}, false, 5, 11, Mode::System, false, 1.0f},
      {"system dark", prefs("Midnight", "Fog", "system", {}), {}, true, 5, 11, Mode::System, true, 1.0f},
      {"zoom above", prefs({}, {}, {}, 3.0), {}, false, 0, 9, Mode::Dark, true, 2.5f},
      {"zoom below", prefs({}, {}, {}, 0.1), {}, false, 0, 9, Mode::Dark, true, 0.6f},
      {"zoom zero", prefs({}, {}, {}, 0.0), {}, false, 0, 9, Mode::Dark, true, 0.6f},
      {"zoom huge", prefs({}, {}, {}, 1e300), {}, false, 0, 9, Mode::Dark, true, 2.5f},
      {"zoom kept", prefs({}, {}, {}, 1.25), {}, false, 0, 9, Mode::Dark, true, 1.25f},
      {"dev light theme", prefs({}, {}, "dark", {}), "Fog", false, 0, 11, Mode::Light, false, 1.0f},
      {"dev dark theme", prefs({}, "Paper", "light", {}), "ocean", false, 8, 10, Mode::Dark, true, 1.0f},
      {"dev dark over system", prefs({}, {}, "system", {}), "dark", false, 0, 9, Mode::Dark, true, 1.0f},
      {"dev light keeps themes", prefs("Dim", "Paper", {}, {}), "light", true, 4, 10, Mode::Light, false, 1.0f},
      {"dev unknown", prefs({}, {}, "system", {}), "Solarized", true, 0, 9, Mode::System, true, 1.0f},
      {"dev mode words are exact", prefs({}, {}, {}, {}), "Light", false, 0, 9, Mode::Dark, true, 1.0f},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ui ui = build_ui(c.prefs, c.dev, "DejaVu Sans Mono", [&c] { return c.system_dark; });
    EXPECT_EQ(ui.dark, c.dark);
    EXPECT_EQ(ui.light, c.light);
    EXPECT_EQ(ui.mode, c.mode);
    EXPECT_EQ(ui.is_dark, c.is_dark);
    EXPECT_EQ(ui.zoom, c.zoom);
    EXPECT_EQ(ui.mono, "DejaVu Sans Mono");
    EXPECT_EQ(ui.palette, THEMES[c.is_dark ? c.dark : c.light].palette());
  }
}

TEST(Ui, SystemDarknessIsAskedOnlyInSystemMode) {
  int asked = 0;
  auto probe = [&asked] {
    ++asked;
    return true;
  };
  build_ui(prefs({}, {}, "light", {}), {}, "m", probe);
  build_ui(prefs({}, {}, "system", {}), "dark", "m", probe);
  EXPECT_EQ(asked, 0);
  build_ui(prefs({}, {}, "system", {}), {}, "m", probe);
  EXPECT_EQ(asked, 1);
}

TEST(Prefs, WrittenFormIsExact) {
  Ui ui;
  ui.dark = 3;
  ui.light = 9;
  ui.mode = Mode::Dark;
  ui.zoom = 1.1f;
  EXPECT_EQ(prefs_text(ui),
            "{\n  \"dark_theme\": \"Graphite\",\n  \"light_theme\": \"Tavix Light\",\n  \"mode\": \"dark\",\n"
            "  \"zoom\": 1.1\n}");
  struct Case {
    float zoom;
    Mode mode;
    const char* tail;
  };
  const Case cases[] = {
      {1.0f, Mode::Light, "\"mode\": \"light\",\n  \"zoom\": 1.0\n}"},
      {2.5f, Mode::System, "\"mode\": \"system\",\n  \"zoom\": 2.5\n}"},
      {0.6f, Mode::Dark, "\"mode\": \"dark\",\n  \"zoom\": 0.6\n}"},
      {1.25f, Mode::Dark, "\"mode\": \"dark\",\n  \"zoom\": 1.25\n}"},
      {2.0f, Mode::Dark, "\"mode\": \"dark\",\n  \"zoom\": 2.0\n}"},
  };
  for (const Case& c : cases) {
    ui.zoom = c.zoom;
    ui.mode = c.mode;
    std::string text = prefs_text(ui);
    ASSERT_GE(text.size(), std::string(c.tail).size());
    EXPECT_EQ(text.substr(text.size() - std::string(c.tail).size()), c.tail) << c.zoom;
  }
}

TEST(Prefs, WrittenFileReadsBackToTheSameState) {
  for (std::size_t dark = 0; dark < 9; ++dark) {
    Ui ui;
    ui.dark = dark;
    ui.light = 9 + dark % 3;
    ui.mode = static_cast<Mode>(dark % 3);
    ui.zoom = zoom_step(0.6f + 0.2f * static_cast<float>(dark), +1);
    Ui back = build_ui(read_prefs(prefs_text(ui)), {}, "m", [&ui] { return ui.is_dark; });
    EXPECT_EQ(back.dark, ui.dark);
    EXPECT_EQ(back.light, ui.light);
    EXPECT_EQ(back.mode, ui.mode);
    EXPECT_EQ(back.zoom, ui.zoom);
  }
}

TEST(Ui, ThemeIndexFoldsAsciiOverTheWholeName) {
  EXPECT_EQ(theme_index("tavix dark"), 0u);
  EXPECT_EQ(theme_index("TRUE DARK"), 1u);
  EXPECT_EQ(theme_index("Fog"), 11u);
  EXPECT_EQ(theme_index(" Fog"), std::nullopt);
  EXPECT_EQ(theme_index("Fo"), std::nullopt);
  EXPECT_EQ(theme_index("Fogs"), std::nullopt);
  EXPECT_EQ(theme_index(""), std::nullopt);
}

TEST(Ui, ZoomStepsRoundToTenthsWithinBounds) {
  EXPECT_EQ(zoom_step(2.5f, +1), 2.5f);
  EXPECT_EQ(zoom_step(0.6f, -1), 0.6f);
  EXPECT_EQ(zoom_step(1.25f, +1), 1.4f);  // 13.5 rounds to 14
  EXPECT_EQ(zoom_step(1.25f, -1), 1.2f);  // 11.5 rounds to 12
  EXPECT_EQ(zoom_step(1.0f, -1), 0.9f);
  float z = 1.0f;
  for (int i = 0; i < 10; ++i) z = zoom_step(z, +1);
  EXPECT_EQ(z, 2.0f);
  Ui ui;
  ui.zoom = z;
  EXPECT_NE(prefs_text(ui).find("\"zoom\": 2.0\n}"), std::string::npos);
  for (int i = 0; i < 30; ++i) z = zoom_step(z, -1);
  EXPECT_EQ(z, 0.6f);
}

TEST(Ui, MonoIsTheFirstInstalledPreferredFamily) {
  EXPECT_EQ(pick_mono([](std::string_view f) { return f == "DejaVu Sans Mono" || f == "Menlo"; }), "Menlo");
  EXPECT_EQ(pick_mono([](std::string_view f) { return f == "Liberation Mono"; }), "Liberation Mono");
  EXPECT_EQ(pick_mono([](std::string_view f) { return f == "jetbrains mono"; }), "monospace");
}

}  // namespace
}  // namespace tavix::theme
