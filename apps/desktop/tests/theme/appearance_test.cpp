// Appearance changes and start-up against a temporary data folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/services.hpp"
#include "test_support.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "theme/registry.hpp"
#include "theme/system_appearance.hpp"

namespace tavix::theme {
namespace {

namespace fs = std::filesystem;

// Checks how the theme state is loaded from the preferences file, changed and saved again. Tests
// write the file with put(), load it through install_app_theme(), then compare ui(), toolkit() and
// the file's text. Those two states belong to the process and outlive a test, so each test starts
// the theme again before it relies on them. FixedAppearance answers for the desktop, which keeps
// the machine's own dark setting out of the results.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  // A file that can't be opened adds nothing, so a missing file reads as an empty string.
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // next line runs. Empty text still creates the file.
  std::ofstream(p, std::ios::binary) << text;
}

class FixedAppearance : public SystemAppearance {
 public:
  explicit FixedAppearance(bool dark) : dark_(dark) {}
  bool is_dark() override { return dark_; }

 private:
  bool dark_;
};

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value left in the developer's own shell would override the preferences that the tests
    // write.
    unsetenv("TAVIX_DEV_THEME");
    // Tests begin on a light desktop; one that needs a dark one replaces this before starting the
    // theme.
    set_system_appearance(std::make_unique<FixedAppearance>(false));
  }
  void TearDown() override {
    unsetenv("TAVIX_DEV_THEME");
    set_system_appearance(nullptr);
  }
  void start() { install_app_theme(); }
  tavix_test::TempHome home;
};

TEST_F(AppearanceTest, StartUpReadsPrefsAndDevThemeWithoutWriting) {
  put(prefs_path(), R"({"dark_theme":"Graphite","light_theme":"Paper","mode":"dark","zoom":1.3})");
  setenv("TAVIX_DEV_THEME", "Fog", 1);
  std::string before = slurp(prefs_path());
  start();
  // Graphite, row 3, comes from the file. Fog, row 11, takes the place of Paper and also turns the
  // mode to light, although the file says dark.
  EXPECT_EQ(ui().dark, 3u);
  EXPECT_EQ(ui().light, 11u);
  EXPECT_EQ(ui().mode, Mode::Light);
  EXPECT_FALSE(ui().is_dark);
  EXPECT_EQ(ui().zoom, 1.3f);
  EXPECT_EQ(ui().palette, THEMES[11].palette());
  EXPECT_EQ(slurp(prefs_path()), before);
  // Compares addresses: the active theme must be the toolkit's own light entry, not an equal copy.
  EXPECT_EQ(toolkit().active(), &*toolkit().light);

  // The next write stores what the variable chose.
  zoom_reset();
  // The whole text is fixed: keys in alphabetical order, two spaces of indent, a decimal in the
  // zoom and no newline at the end.
  EXPECT_EQ(slurp(prefs_path()),
            "{\n  \"dark_theme\": \"Graphite\",\n  \"light_theme\": \"Fog\",\n  \"mode\": \"light\",\n"
            "  \"zoom\": 1.0\n}");
}

TEST_F(AppearanceTest, MissingOrBrokenFileGivesDefaults) {
  // The empty string stands for no file. The others repeat a key and give the zoom as text; the
  // repeated mode says light, yet the result is dark, so the file is dropped as a whole.
  for (const char* content : {"", "{\"mode\":\"light\",\"mode\":\"light\"}", "{\"zoom\":\"2\"}"}) {
    fs::remove(prefs_path());
    if (*content) put(prefs_path(), content);
    start();
    EXPECT_EQ(ui().dark, 0u) << content;
    EXPECT_EQ(ui().light, 9u);
    EXPECT_EQ(ui().mode, Mode::Dark);
    EXPECT_EQ(ui().zoom, 1.0f);
    EXPECT_EQ(ui().palette, THEMES[0].palette());
  }
  // A folder where the file should be is also no file.
  fs::remove(prefs_path());
  fs::create_directories(prefs_path());
  start();
  EXPECT_EQ(ui().mode, Mode::Dark);
  fs::remove(prefs_path());
}

TEST_F(AppearanceTest, ASpecialFileGivesDefaultsAndSaysWhy) {
  for (auto kind : tavix_test::kSpecials) {
    SCOPED_TRACE(tavix_test::special_name(kind));
    fs::remove_all(prefs_path());
    tavix_test::make_special(prefs_path(), kind);
    testing::internal::CaptureStderr();
    {
      // The block ends the deadline as soon as start() returns. Opening a FIFO that has no writer,
      // for one, blocks, and would hang the run without a limit.
      tavix_test::Deadline bound(30);
      start();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ui().mode, Mode::Dark);
    // The match stops at "it is" because the words after it depend on the kind of file.
    EXPECT_NE(err.find("[tavix] couldn't read " + prefs_path().string() + ": it is"), std::string::npos) << err;
  }
  fs::remove_all(prefs_path());
}

// The first start-up of the process builds the application sheet before the
// fonts and keeps it; every later start finds it and switches to its theme.
TEST_F(AppearanceTest, TheFirstWindowTakesTheActiveThemesInputColours) {
  for (const char* prefs : {R"({"mode":"dark"})", R"({"dark_theme":"Graphite","light_theme":"Paper","mode":"light"})",
                            R"({"dark_theme":"Graphite","mode":"dark","zoom":1.3})"}) {
    SCOPED_TRACE(prefs);
    put(prefs_path(), prefs);
    start();
    ASSERT_NE(toolkit().active(), nullptr);
    const QColor want = toolkit().active()->color("tab_bar.segmented.background");
    QWidget window;
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(0, 0, 200, 30);
    window.resize(220, 40);
    window.show();
    const QImage shot = edit->grab().toImage();
    // The field is 200 by 30 and empty, so its centre shows plain background, clear of border and
    // text.
    EXPECT_EQ(shot.pixelColor(100, 15).rgb(), want.rgb()) << qPrintable(want.name());
  }
  fs::remove(prefs_path());
}

TEST_F(AppearanceTest, SystemModeAsksTheDesktop) {
  put(prefs_path(), R"({"mode":"system"})");
  set_system_appearance(std::make_unique<FixedAppearance>(true));
  install_app_theme();
  EXPECT_EQ(ui().mode, Mode::System);
  EXPECT_TRUE(ui().is_dark);
}

TEST_F(AppearanceTest, SetPrefSwitchesThemeSavesAndRefreshesMenus) {
  start();
  int refreshed = 0;
  const std::function<void()> refresh = [&refreshed] { ++refreshed; };

  set_pref(Mode::System, false, refresh);
  EXPECT_EQ(ui().mode, Mode::System);
  EXPECT_FALSE(ui().is_dark);
  // The desktop answers light, so system mode takes the light slot, which holds row 9 by default.
  EXPECT_EQ(ui().palette, THEMES[9].palette());
  EXPECT_EQ(refreshed, 1);
  EXPECT_NE(slurp(prefs_path()).find("\"mode\": \"system\""), std::string::npos);

  // Toggling leaves system mode for the opposite of what is shown.
  toggle_dark_light(refresh);
  EXPECT_EQ(ui().mode, Mode::Dark);
  EXPECT_TRUE(ui().is_dark);

  // Choosing a theme fills the slot of its own kind and switches the mode to it. Row 10 is light,
  // so dark mode ends; row 6 below is dark and leaves the light slot at 10.
  choose_theme(10, refresh);
  EXPECT_EQ(ui().light, 10u);
  EXPECT_EQ(ui().mode, Mode::Light);
  EXPECT_EQ(ui().palette, THEMES[10].palette());
  choose_theme(6, refresh);
  EXPECT_EQ(ui().dark, 6u);
  EXPECT_EQ(ui().light, 10u);
  EXPECT_EQ(ui().mode, Mode::Dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), QColor(0x0B, 0x11, 0x0E).name());
  // One refresh each for set_pref, the toggle and the two theme choices.
  EXPECT_EQ(refreshed, 4);
  EXPECT_EQ(slurp(prefs_path()),
            "{\n  \"dark_theme\": \"Forest\",\n  \"light_theme\": \"Paper\",\n  \"mode\": \"dark\",\n"
            "  \"zoom\": 1.0\n}");

  // Without a refresher nothing is rebuilt and nothing fails.
  set_pref(Mode::Light, true);
  EXPECT_EQ(refreshed, 4);
  // The mode decides here: the true passed along with Light doesn't make the state dark.
  EXPECT_FALSE(ui().is_dark);
}

TEST_F(AppearanceTest, ZoomStepsApplyAndSave) {
  start();
  for (int i = 0; i < 10; ++i) zoom_in();
  // Exact equality, so ten steps of 0.1 may leave no rounding drift behind.
  EXPECT_EQ(ui().zoom, 2.0f);
  EXPECT_EQ(toolkit().mono_size, 24.0f);
  EXPECT_NE(slurp(prefs_path()).find("\"zoom\": 2.0\n}"), std::string::npos);
  // Fourteen steps lead from 2.0 to 0.6; the other six must stay at that lower limit.
  for (int i = 0; i < 20; ++i) zoom_out();
  EXPECT_EQ(ui().zoom, 0.6f);
  EXPECT_NE(slurp(prefs_path()).find("\"zoom\": 0.6\n}"), std::string::npos);
  zoom_reset();
  EXPECT_EQ(ui().zoom, 1.0f);
}

TEST_F(AppearanceTest, ApplicationServicesReachTheState) {
  start();
  app::AppServices h;
  fill_appearance(h);
  app::Appearance a = h.appearance();
  EXPECT_EQ(a.themes.size(), 12u);
  EXPECT_EQ(a.themes[9].name, "Tavix Light");
  EXPECT_FALSE(a.themes[9].dark);
  EXPECT_EQ(a.theme_in_use(), 0u);

  h.set_light_theme(4);  // a dark theme: ignored
  h.set_dark_theme(11);  // a light theme: ignored
  EXPECT_EQ(ui().dark, 0u);
  EXPECT_EQ(ui().light, 9u);
  h.set_light_theme(11);
  h.set_pref(1, false);
  // The 1 passed to set_pref selects light mode, so the theme in use moves from row 0 to the light
  // slot's 11.
  EXPECT_EQ(h.appearance().theme_in_use(), 11u);
  EXPECT_EQ(h.color("accent"), QColor(0x08, 0x68, 0xDA));  // Fog's 0969DA, truncated
  // An unknown name gives magenta rather than an error.
  EXPECT_EQ(h.color("no.such.entry"), QColor(0xFF, 0x00, 0xFF));
  h.zoom_in();
  EXPECT_EQ(ui().zoom, 1.1f);
  EXPECT_FALSE(h.system_is_dark());
}

// Written in place, a crash mid-write would leave a truncated file; the file
// is replaced as a whole instead, so another name of the old file keeps the
// old content and no temporary file stays behind.
TEST_F(AppearanceTest, PrefsFileIsReplacedNotRewrittenInPlace) {
  put(prefs_path(), R"({"mode":"light"})");
  start();
  fs::path other = prefs_path().parent_path() / "ui-old.json";
  ASSERT_EQ(::link(prefs_path().c_str(), other.c_str()), 0);
  // start() doesn't write the file, so this is the first save after the link was made.
  zoom_in();
  EXPECT_EQ(slurp(other), R"({"mode":"light"})");
  EXPECT_NE(slurp(prefs_path()).find("\"zoom\": 1.1"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(prefs_path().parent_path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ui.json" || name == "ui-old.json") << name;
  }
}

// The data folder's parent is a regular file (ENOTDIR), a failure that no
// rights can get past.
TEST_F(AppearanceTest, WriteFailureKeepsTheStateInMemory) {
  start();
  // The path follows XDG_DATA_HOME, so it is taken before the variable changes.
  const fs::path saved_at = prefs_path();
  const fs::path file = home.path() / "not-a-folder";
  put(file, "");
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer from getenv. The optional keeps an unset
  // variable apart from an empty one.
  const std::optional<std::string> restore = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  setenv("XDG_DATA_HOME", (file / "data").c_str(), 1);
  zoom_in();
  if (restore) {
    setenv("XDG_DATA_HOME", restore->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(ui().zoom, 1.1f);
  // The failed save must not fall back to the earlier folder either.
  EXPECT_FALSE(fs::exists(saved_at));
  EXPECT_EQ(slurp(file), "");
}

}  // namespace
}  // namespace tavix::theme
