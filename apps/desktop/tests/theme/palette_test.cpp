// Colour conversion, mixing and the palettes of the built-in themes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "theme/color.hpp"
#include "theme/themes.hpp"

namespace tavix::theme {
namespace {

// Checks the colour arithmetic and the palettes built on it. A theme's base colours are mixed into
// a derived table; palette() converts that table, or the theme's override table when it has one,
// to Hsla. This helper reads the derived table even for themes with overrides, so the mixing is
// tested apart from the choice of table. Most palette checks pass the expected colour through
// hsla() too, and the later tests pin down that conversion with literal values.
Rgb derived(std::size_t theme, PaletteEntry e) {
  return THEMES[theme].derived_table()[static_cast<std::size_t>(e)].color;
}

std::size_t index_of(std::string_view name) {
  for (std::size_t i = 0; i < THEMES.size(); ++i)
    if (THEMES[i].name == name) return i;
  // The failure doesn't end the test, so 0 is returned as an index that is still valid to use.
  ADD_FAILURE() << "no theme " << name;
  return 0;
}

TEST(Themes, TableHasTwelveRowsNineDarkThenThreeLight) {
  ASSERT_EQ(THEMES.size(), 12u);
  for (std::size_t i = 0; i < THEMES.size(); ++i) EXPECT_EQ(THEMES[i].dark, i < 9) << THEMES[i].name;
  EXPECT_EQ(THEMES[kTavixDark].name, "Tavix Dark");
  EXPECT_EQ(THEMES[kTavixLight].name, "Tavix Light");
  EXPECT_EQ(THEMES[11].name, "Fog");
  // Just the two house themes bring a table of their own; the other ten rely on mixing.
  for (std::size_t i = 0; i < THEMES.size(); ++i)
    EXPECT_EQ(THEMES[i].overrides.empty(), i != kTavixDark && i != kTavixLight) << THEMES[i].name;
}

struct DerivedCase {
  const char* theme;
  PaletteEntry entry;
  Rgb expected;
};

using E = PaletteEntry;
constexpr DerivedCase kDerived[] = {
    // The house themes' base colours would mix to other values than their tables hold.
    {"Tavix Dark", E::BgHover, 0x23262B},
    {"Tavix Light", E::TextDim, 0x979DA6},
    {"True Dark", E::BgHover, 0x1A1A1A},
    {"True Dark", E::BgActive, 0x252525},
    {"True Dark", E::Selection, 0x182A4D},  // blue 76.5 rounds up to 0x4D
    {"True Dark", E::BorderStrong, 0x353535},
    {"True Dark", E::TextDim, 0x656565},
    {"True Dark", E::CellNull, 0x656565},
    {"True Dark", E::SqlComment, 0x656565},
    {"True Dark", E::GridLine, 0x151515},
    {"True Dark", E::GridZebra, 0x050505},
    {"True Dark", E::EditModified, 0x2E2207},
    {"True Dark", E::EditInserted, 0x0D2510},
    {"True Dark", E::EditDeleted, 0x32100F},
    {"True Dark", E::Success, 0x3FB950},
    {"True Dark", E::EnvProduction, 0xF85149},
    {"True Dark", E::EnvLocal, 0xA3A3A3},
    {"Paper", E::BgHover, 0xE9E4DC},
    {"Paper", E::BgActive, 0xE1DCD4},
    {"Paper", E::Selection, 0xF1D7C9},
    {"Paper", E::BorderStrong, 0xCEC6BA},
    {"Paper", E::TextDim, 0xA49D95},
    {"Paper", E::GridLine, 0xEAE3D8},
    {"Paper", E::GridZebra, 0xF8F5F0},
    {"Paper", E::EditModified, 0xEADEC7},
    {"Paper", E::EditInserted, 0xD7E5D5},
    {"Paper", E::EditDeleted, 0xF5DAD7},
    {"Paper", E::Danger, 0xCF222E},
    {"Paper", E::EnvStaging, 0x9A6700},
    {"Paper", E::GridHeader, 0xF3EEE6},
    {"Paper", E::SqlOperator, 0x0184BC},
};

TEST(Themes, DerivedEntriesFollowTheMixingRules) {
  for (const DerivedCase& c : kDerived) {
    // The names are indexed by the enum's value, so both must keep the same order.
    SCOPED_TRACE(std::string(c.theme) + " " + std::string(kPaletteNames[static_cast<std::size_t>(c.entry)]));
    EXPECT_EQ(derived(index_of(c.theme), c.entry), c.expected);
  }
}

TEST(Themes, HouseThemesReadTheirOverrideTables) {
  Palette dark = THEMES[kTavixDark].palette();
  Palette light = THEMES[kTavixLight].palette();
  // Derivation gives 0x23262B for this entry, as kDerived lists; 0x20252E shows that the override
  // table was read.
  EXPECT_EQ(dark.bg_hover(), hsla(0x20252E));
  EXPECT_EQ(dark.grid_header(), hsla(0x171A20));
  EXPECT_EQ(dark.env_local(), hsla(0x8B93A2));
  EXPECT_EQ(light.text_dim(), hsla(0x8B93A2));
  EXPECT_EQ(light.sql_string(), hsla(0x0A7F3F));
  EXPECT_EQ(light.edit_deleted(), hsla(0xFFE1E1));
}

TEST(Themes, EveryPaletteIsItsTableConverted) {
  for (const ThemeSpec& t : THEMES) {
    SCOPED_TRACE(std::string(t.name));
    Palette p = t.palette();
    // Kept in a variable so that begin() and end() below come from the same object.
    auto derived_pairs = t.derived_table();
    // Both sources are copied into a vector because the two branches need one common type.
    auto table = t.overrides.empty() ? std::vector<NamedColor>(derived_pairs.begin(), derived_pairs.end())
                                     : std::vector<NamedColor>(t.overrides.begin(), t.overrides.end());
    // Must stop the test, as the loop indexes the table up to kPaletteSize.
    ASSERT_EQ(table.size(), kPaletteSize);
    for (std::size_t i = 0; i < kPaletteSize; ++i) {
      // The order matters beyond this test: derived() picks an entry by its position.
      EXPECT_EQ(table[i].name, kPaletteNames[i]);
      EXPECT_EQ(p.entries[i], hsla(table[i].color)) << kPaletteNames[i];
      EXPECT_EQ(p.entries[i].a, 1.0f);
    }
  }
}

TEST(Themes, MissingNameIsMagentaAndTheFirstOfTwinsWins) {
  auto true_dark = THEMES[1].derived_table();
  std::vector<NamedColor> table(true_dark.begin(), true_dark.end());
  // Removed before the insertion below, which moves each entry by one and would make this index
  // point at a neighbour.
  table.erase(table.begin() + static_cast<std::ptrdiff_t>(E::BgHover));
  table.insert(table.begin(), NamedColor{"text", 0x123456});
  Palette p = palette_from_table(table);
  EXPECT_EQ(p.bg_hover(), hsla(0xFF00FF));
  EXPECT_EQ(p.text(), hsla(0x123456));
  // Still found although the rows have shifted, so the lookup goes by name and not by position.
  EXPECT_EQ(p.bg_app(), hsla(0x000000));
  EXPECT_EQ(p.bg_active(), hsla(0x252525));
  // With an empty table each lookup misses, which gives magenta instead of a read out of bounds.
  EXPECT_EQ(palette_from_table({}).accent(), hsla(0xFF00FF));
}

TEST(Color, MixRoundsHalvesUpAndClamps) {
  EXPECT_EQ(mix(0x000000, 0x0000FF, 0.3f), 0x00004Du);  // 76.5
  EXPECT_EQ(mix(0x000000, 0x000001, 0.5f), 0x000001u);  // 0.5
  EXPECT_EQ(mix(0x102030, 0x102030, 0.7f), 0x102030u);
  EXPECT_EQ(mix(0xFF0000, 0x00FF00, 1.0f), 0x00FF00u);
  EXPECT_EQ(mix(0x00FF00, 0xFF0000, 0.0f), 0x00FF00u);
  // A weight of 2 overshoots: 0 + 2 * 255 is 510 and becomes 255, while the reverse on the next
  // line gives 255 - 510 = -255 and becomes 0.
  EXPECT_EQ(mix(0x000000, 0xFFFFFF, 2.0f), 0xFFFFFFu);  // clamped high
  EXPECT_EQ(mix(0xFFFFFF, 0x000000, 2.0f), 0x000000u);  // clamped low
}

// Hue is a fraction of a full turn, from 0 to 1, not degrees.
struct HslCase {
  Rgb rgb;
  Hsla expected;
};

TEST(Color, RgbToHslTestsRedThenGreen) {
  // Hues are written as fractions since EXPECT_EQ adds no tolerance. For magenta, green minus blue
  // over the spread is -1; adding 6 gives 5, hence 5/6.
  const HslCase cases[] = {
      {0xFF0000, {0.0f, 1.0f, 0.5f, 1.0f}},
      {0x00FF00, {(0.0f + 2.0f) / 6.0f, 1.0f, 0.5f, 1.0f}},
      {0x0000FF, {(0.0f + 4.0f) / 6.0f, 1.0f, 0.5f, 1.0f}},
      {0xFF00FF, {5.0f / 6.0f, 1.0f, 0.5f, 1.0f}},  // negative remainder raised by 6
      {0xFFFF00, {1.0f / 6.0f, 1.0f, 0.5f, 1.0f}},  // red and green tie: red first
      {0x000000, {0.0f, 0.0f, 0.0f, 1.0f}},
      {0xFFFFFF, {0.0f, 0.0f, 1.0f, 1.0f}},
      {0x808080, {0.0f, 0.0f, 128.0f / 255.0f, 1.0f}},
  };
  for (const HslCase& c : cases) EXPECT_EQ(hsla(c.rgb), c.expected) << std::hex << c.rgb;
}

TEST(Color, GreysHaveNoHueNorSaturation) {
  // With equal channels the spread is 0, and the hue formula would divide by it, so greys need
  // their own path.
  for (Rgb grey : {0x000000u, 0x0A0A0Au, 0x656565u, 0xEDEDEDu, 0xFFFFFFu}) {
    Hsla c = hsla(grey);
    EXPECT_EQ(c.h, 0.0f);
    EXPECT_EQ(c.s, 0.0f);
  }
}

TEST(Color, BytesAreTruncatedNotRounded) {
  struct Case {
    Rgb in;
    const char* out;
  };
  // The trip through Hsla can land just under a whole byte, and truncation then loses one:
  // 0xF85149 comes back as F85048, with red unchanged and the other two channels one lower.
  const Case cases[] = {
      {0xF85149, "#F85048FF"}, {0x3FB950, "#3EB94FFF"}, {0xD29922, "#D29921FF"}, {0xCF222E, "#CF212DFF"},
      {0xE7E9EE, "#E7E9EEFF"}, {0x1A7F37, "#1A7F37FF"}, {0x9A6700, "#9A6700FF"}, {0x0E1014, "#0E1014FF"},
      {0xFFFFFF, "#FFFFFFFF"}, {0x000000, "#000000FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_text(rgba8(hsla(c.in))), c.out);
  // An alpha passed as a byte comes out unchanged.
  EXPECT_EQ(color_text(rgba8(hsla(0x4F8CFF), 0xE5)), "#4F8CFFE5");
}

TEST(Color, HueOfOneIsHueZeroAndChannelsAreClamped) {
  EXPECT_EQ(rgba8(Hsla{1.0f, 0.8f, 0.4f, 1.0f}), rgba8(Hsla{0.0f, 0.8f, 0.4f, 1.0f}));
  EXPECT_EQ(rgba8(Hsla{0.0f, 1.0f, 1.2f, 1.0f}), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(rgba8(Hsla{0.5f, 1.0f, -0.2f, 1.0f}), (Rgba8{0, 0, 0, 255}));
  // Alpha is limited to 0 to 1 before it becomes a byte, so -1 and 2 give 0 and 255 and don't wrap
  // round.
  EXPECT_EQ(rgba8(Hsla{0.0f, 0.0f, 0.5f, -1.0f}).a, 0);
  EXPECT_EQ(rgba8(Hsla{0.0f, 0.0f, 0.5f, 2.0f}).a, 255);
  EXPECT_EQ(rgba8(Hsla{0.0f, 0.0f, 0.5f, 0.9f}).a, 229);  // 229.5 truncated
}

TEST(Color, ParseHex) {
  struct Case {
    const char* text;
    Rgb expected;
  };
  // Leading # signs and a single + are skipped, and the rest is read as one hex number whose low
  // 24 bits count: FF3B82F6 gives 3B82F6. The value sets the limit, not the length: 0000ff0000
  // fits in 32 bits, 123456789 doesn't. FFF is the number 0x000FFF, not a short form of white.
  // Text that can't be read gives 0x3B82F6.
  const Case cases[] = {
      {"#3b82f6", 0x3B82F6},
      {"##ff0000", 0xFF0000},
      {"+ff0000", 0xFF0000},
      {"FF3B82F6", 0x3B82F6},
      {"0000ff0000", 0xFF0000},
      {"FFF", 0x000FFF},
      {"#00000000000000ab", 0x0000AB},
      {"", 0x3B82F6},
      {"#", 0x3B82F6},
      {"+", 0x3B82F6},
      {"-1", 0x3B82F6},
      {"xyz", 0x3B82F6},
      {"123456789", 0x3B82F6},
      {"++ff", 0x3B82F6},
      {"#ff 00", 0x3B82F6},
      {"#10ff0000", 0xFF0000},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_hex(c.text), hsla(c.expected)) << '"' << c.text << '"';
  EXPECT_EQ(parse_hex("#3B82F6").a, 1.0f);
}

}  // namespace
}  // namespace tavix::theme
