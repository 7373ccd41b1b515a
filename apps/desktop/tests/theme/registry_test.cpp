// The Qt theme layer: the registry, apply, the application palette and the
// editor styles, and the system appearance sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include "theme/editor_style.hpp"
#include "theme/registry.hpp"
#include "theme/style_sheet.hpp"
#include "theme/system_appearance.hpp"
#include "theme/theme_json.hpp"
#include "theme/ui.hpp"

namespace tavix::theme {
namespace {

QColor qcolor(const Hsla& c) {
  Rgba8 b = rgba8(c);
  return QColor(b.r, b.g, b.b, b.a);
}

TEST(ColorText, ParsesSixAndEightDigitsOnly) {
  EXPECT_EQ(parse_color_text("#4F8CFFE5"), QColor(0x4F, 0x8C, 0xFF, 0xE5));
  EXPECT_EQ(parse_color_text("#ffffff"), QColor(255, 255, 255, 255));
  for (const char* bad : {"", "#", "FFFFFF", "#FFF", "#FFFFFFF", "#GGGGGG", "#FFFFFFFFF", " #FFFFFF"})
    EXPECT_EQ(parse_color_text(bad), std::nullopt) << bad;
}

TEST(ColorText, QssColorIsHexWithTheAlphaFirstUnlessOpaque) {
  const std::pair<QColor, const char*> cases[] = {
      {QColor(0, 0, 0, 0), "#00000000"},       {QColor(9, 10, 99, 100), "#64090a63"},
      {QColor(255, 128, 7, 229), "#e5ff8007"}, {QColor(255, 255, 255), "#ffffff"},
      {QColor(0, 15, 16), "#000f10"},
  };
  for (const auto& [color, text] : cases) {
    EXPECT_EQ(qss_color(color).toStdString(), text);
    // What the sheet's parser makes of it.
    EXPECT_EQ(QColor::fromString(qss_color(color)), color) << text;
  }
}

TEST(Registry, LoadsTheDocumentAndReplacesByName) {
  ThemeRegistry r;
  ASSERT_TRUE(r.load(theme_json("Menlo", 0, 9, 1.0f)).ok());
  const ThemeConfig* dark = r.find("Tavix Dark");
  const ThemeConfig* light = r.find("Tavix Light");
  ASSERT_TRUE(dark && light);
  EXPECT_TRUE(dark->dark);
  EXPECT_FALSE(light->dark);
  EXPECT_EQ(dark->mono_family, "Menlo");
  EXPECT_EQ(dark->mono_size, 12.0);
  EXPECT_EQ(dark->colors.size(), 71u);
  EXPECT_EQ(dark->highlight.size(), 9u);
  EXPECT_EQ(dark->syntax.size(), 27u);
  EXPECT_EQ(dark->color("ring"), QColor(0x4F, 0x8C, 0xFF, 0x99));
  EXPECT_EQ(dark->color("no.such.key"), QColor(0, 0, 0, 0));
  ASSERT_TRUE(dark->syntax_style("comment"));
  EXPECT_TRUE(dark->syntax_style("comment")->italic);
  EXPECT_EQ(r.find("tavix dark"), nullptr);

  ASSERT_TRUE(r.load(theme_json("Menlo", 5, 10, 1.0f)).ok());
  EXPECT_EQ(r.find("Tavix Dark")->color("background"), QColor(0x0A, 0x0F, 0x1D));

  // A broken document changes nothing.
  EXPECT_FALSE(r.load("{\"themes\":[{\"name\":\"Tavix Dark\",\"colors\":{\"background\":\"red\"}}]}").ok());
  EXPECT_FALSE(r.load("not json").ok());
  EXPECT_FALSE(r.load("{\"themes\":[{\"mode\":\"dark\"}]}").ok());
  EXPECT_EQ(r.find("Tavix Dark")->color("background"), QColor(0x0A, 0x0F, 0x1D));
}

TEST(Registry, ConfigurationsMadeWithoutTheDocumentAreThoseReadFromIt) {
  // Every row as the dark and as the light theme, at zooms whose sizes the
  // document's text must carry exactly, and one it writes as null.
  const float zooms[] = {1.0f, 1.1f, 0.6f, 2.5f, std::numeric_limits<float>::infinity()};
  for (std::size_t i = 0; i < THEMES.size(); ++i) {
    for (float zoom : zooms) {
      ThemeRegistry r;
      const std::size_t other = (i + 5) % THEMES.size();
      ASSERT_TRUE(r.load(theme_json("Fira \"Code\"", i, other, zoom)).ok());
      ASSERT_TRUE(r.find("Tavix Dark") && r.find("Tavix Light"));
      EXPECT_EQ(*r.find("Tavix Dark"), theme_config("Tavix Dark", THEMES[i].palette(), true, "Fira \"Code\"", zoom))
          << THEMES[i].name << " at " << zoom;
      EXPECT_EQ(*r.find("Tavix Light"),
                theme_config("Tavix Light", THEMES[other].palette(), false, "Fira \"Code\"", zoom))
          << THEMES[other].name << " at " << zoom;
    }
  }
  ThemeRegistry all;
  ASSERT_TRUE(all.load_value(builtin_themes_document("monospace", 1.0f)).ok());
  const std::vector<ThemeConfig> builtins = builtin_configs();
  ASSERT_EQ(builtins.size(), THEMES.size());
  for (std::size_t i = 0; i < THEMES.size(); ++i) {
    ASSERT_TRUE(all.find(THEMES[i].name));
    EXPECT_EQ(builtins[i], *all.find(THEMES[i].name)) << THEMES[i].name;
  }
}

TEST(EditorStyle, CapturesMapToTheLongestKnownPrefix) {
  EXPECT_EQ(editor_style("keyword"), 1);
  EXPECT_EQ(editor_style("keyword.operator"), 2);
  EXPECT_EQ(editor_style("function.call"), editor_style("function") + 1);
  EXPECT_EQ(editor_style("string.special.symbol"), editor_style("string.special"));
  EXPECT_EQ(editor_style("variable.parameter"), editor_style("variable"));
  EXPECT_EQ(editor_style("label"), 27);
  EXPECT_EQ(editor_style("embedded"), kPlainStyle);
  EXPECT_EQ(editor_style(""), kPlainStyle);
}

class ApplyTest : public ::testing::Test {
 protected:
  void install(std::size_t dark, std::size_t light, bool is_dark, float zoom = 1.0f) {
    Ui state;
    state.dark = dark;
    state.light = light;
    state.mode = is_dark ? Mode::Dark : Mode::Light;
    state.is_dark = is_dark;
    state.zoom = zoom;
    state.mono = "DejaVu Sans Mono";
    state.palette = THEMES[is_dark ? dark : light].palette();
    install_ui(state);
    apply();
  }
};

TEST_F(ApplyTest, InstallsBothConfigurationsAndFollowsTheMode) {
  QSignalSpy applied(&notifier(), &ThemeNotifier::applied);
  install(3, 11, true, 1.1f);
  EXPECT_EQ(applied.count(), 1);
  ASSERT_TRUE(toolkit().dark && toolkit().light);
  EXPECT_EQ(toolkit().active(), &*toolkit().dark);
  EXPECT_EQ(toolkit().mono_size, 12.0f * 1.1f);
  EXPECT_EQ(toolkit().font_size, 15);
  EXPECT_TRUE(toolkit().ring);
  EXPECT_FALSE(toolkit().shadow);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), qcolor(THEMES[3].palette().bg_app()));
  EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), qcolor(THEMES[3].palette().text()));
  EXPECT_EQ(QApplication::font().pixelSize(), 15);
  EXPECT_TRUE(qApp->styleSheet().contains("QScrollBar"));

  install(3, 11, false);
  EXPECT_EQ(toolkit().active(), &*toolkit().light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), qcolor(THEMES[11].palette().bg_app()));
}

TEST_F(ApplyTest, EditorsFollowThemeAndZoom) {
  QsciScintilla editor;
  using S = QsciScintillaBase;
  auto fore = [&editor](int style) {
    long bgr = editor.SendScintilla(S::SCI_STYLEGETFORE, static_cast<unsigned long>(style));
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  };
  auto size = [&editor] { return editor.SendScintilla(S::SCI_STYLEGETSIZEFRACTIONAL, 32ul); };

  install(0, 9, true, 1.0f);
  EXPECT_EQ(fore(editor_style("keyword")), qcolor(THEMES[0].palette().sql_keyword()));
  EXPECT_EQ(fore(editor_style("string")), qcolor(THEMES[0].palette().sql_string()));
  EXPECT_EQ(editor.SendScintilla(S::SCI_STYLEGETITALIC, static_cast<unsigned long>(editor_style("comment"))), 1);
  long at_one = size();

  install(0, 10, false, 2.0f);
  EXPECT_EQ(fore(editor_style("keyword")), qcolor(THEMES[10].palette().sql_keyword()));
  EXPECT_EQ(size(), at_one * 2);
}

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b) {
  auto lum = [](const QColor& c) {
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  double x = lum(a), y = lum(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The editor's plain text is the grid's cell text: round(12 x zoom) pixels
// and the theme's text colour, readable on the editor's paper and current
// line, in dark and light themes at several zooms.
TEST_F(ApplyTest, EditorTextHasTheGridsSizeAndTheThemesTextColour) {
  struct Case {
    std::size_t theme;
    float zoom;
    int px;
  };
  const Case cases[] = {{kTavixDark, 1.0f, 12},  {1, 1.1f, 13},  {5, 0.6f, 7},
                        {kTavixLight, 1.0f, 12}, {10, 1.3f, 16}, {11, 2.5f, 30}};
  using S = QsciScintillaBase;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(THEMES[c.theme].name) + " at zoom " + std::to_string(c.zoom));
    const bool dark = THEMES[c.theme].dark;
    install(dark ? c.theme : kTavixDark, dark ? kTavixLight : c.theme, dark, c.zoom);
    QsciScintilla editor;
    style_editor(editor);
    auto colour = [&editor](int message, int style) {
      long bgr = editor.SendScintilla(message, static_cast<unsigned long>(style));
      return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    };
    const double points = editor.SendScintilla(S::SCI_STYLEGETSIZEFRACTIONAL, 32ul) / 100.0;
    EXPECT_NEAR(points * editor.logicalDpiY() / 72.0, c.px, 0.01);
    const QColor text = qcolor(THEMES[c.theme].palette().text());
    for (int style : {static_cast<int>(S::STYLE_DEFAULT), kPlainStyle, editor_style("variable")})
      EXPECT_EQ(colour(S::SCI_STYLEGETFORE, style), text) << "style " << style;
    const QColor paper = colour(S::SCI_STYLEGETBACK, S::STYLE_DEFAULT);
    EXPECT_GE(contrast(text, paper), 7.0);
    const QColor line = colour(S::SCI_GETCARETLINEBACK, 0);
    EXPECT_GE(contrast(text, line), 7.0);
  }
}

// The application sheet is laid out once for the built-in themes: each
// theme, installed at any font and zoom, styles as its built-in configuration.
TEST_F(ApplyTest, EachThemeStylesAsItsBuiltInConfiguration) {
  const std::vector<ThemeConfig> builtins = builtin_configs();
  ASSERT_EQ(builtins.size(), THEMES.size());
  for (std::size_t i = 0; i < THEMES.size(); ++i) {
    SCOPED_TRACE(std::string(THEMES[i].name));
    const bool dark = THEMES[i].dark;
    install(dark ? i : kTavixDark, dark ? kTavixLight : i, dark, 1.3f);
    const ThemeConfig& t = *toolkit().active();
    EXPECT_EQ(app_style_sheet(builtins[i], true, 0.75), app_style_sheet(t, true, 0.75));
    EXPECT_EQ(builtins[i].color("background"), qcolor(THEMES[i].palette().bg_app()));
  }
}

TEST_F(ApplyTest, OverlayAndFocusRingComeFromTheConfiguration) {
  install(0, 9, true);
  const ThemeConfig& t = *toolkit().active();
  QString sheet = app_style_sheet(t, true, 0.75);
  EXPECT_TRUE(sheet.contains("*[tavix=\"overlay\"] { background-color: #99000000; }"));
  EXPECT_TRUE(sheet.contains(qss_color(t.color("ring"))));
  EXPECT_FALSE(app_style_sheet(t, false, 0.75).contains(qss_color(t.color("ring"))));
}

TEST_F(ApplyTest, SheetColoursReachTheWidgetsTheyStyleTranslucentOnesToo) {
  install(0, 9, true);
  const ThemeConfig& t = *toolkit().active();
  QLabel bad;
  bad.setProperty("bad", true);
  bad.ensurePolished();
  EXPECT_EQ(bad.palette().color(QPalette::WindowText), t.color("danger.background"));
  QWidget overlay;
  overlay.setProperty("tavix", QStringLiteral("overlay"));
  overlay.ensurePolished();
  ASSERT_LT(t.color("overlay").alpha(), 255);
  EXPECT_EQ(overlay.palette().color(QPalette::Window), t.color("overlay"));
  QLineEdit edit;
  edit.ensurePolished();
  EXPECT_EQ(edit.palette().color(QPalette::Base), t.color("tab_bar.segmented.background"));
  // A declaration every theme shares stands once in the sheet, for any tagged widget.
  QScrollBar bar(Qt::Vertical);
  bar.ensurePolished();
  EXPECT_EQ(bar.sizeHint().width(), 10);
}

class FakeAppearance : public SystemAppearance {
 public:
  explicit FakeAppearance(bool dark) : dark_(dark) {}
  bool is_dark() override { return dark_; }

 private:
  bool dark_;
};

TEST(SystemAppearance, PortalValuesAndPaletteFallback) {
  EXPECT_EQ(color_scheme_is_dark(1), true);
  EXPECT_EQ(color_scheme_is_dark(2), false);
  EXPECT_EQ(color_scheme_is_dark(0), std::nullopt);
  EXPECT_EQ(color_scheme_is_dark(7), std::nullopt);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QPalette light;
  light.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
  EXPECT_TRUE(palette_is_dark(dark));
  EXPECT_FALSE(palette_is_dark(light));

  set_system_appearance(std::make_unique<FakeAppearance>(true));
  EXPECT_TRUE(system_is_dark());
  set_system_appearance(std::make_unique<FakeAppearance>(false));
  EXPECT_FALSE(system_is_dark());
  set_system_appearance(nullptr);
}

}  // namespace
}  // namespace tavix::theme
