// The About window against scripted MySQL Shell stand-ins, and its copied text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "about/about.hpp"
#include "about/model/info.hpp"
#include "app/build_info.hpp"
#include "app/desktop.hpp"
#include "keys/dispatch.hpp"
#include "test_support.hpp"

namespace about = tavix::about;
namespace app = tavix::app;
namespace fs = std::filesystem;

TEST(AboutInfo, SystemInfoText) {
  // The fields run version, build number, commit, build date, architecture. The last one adds
  // nothing to the text by itself: the architecture shows only because the OS line passed next to
  // it already ends with it.
  app::BuildInfo build{"0.3.0", "2", "517828c", "2026-11-27", "aarch64"};
  EXPECT_EQ(about::system_info_text(build, "macOS 15.2 · aarch64", "8.4.0", "Claude (Anthropic) · claude-x"),
            "Tavix 0.3.0 (build 2, 517828c, built 2026-11-27)\nmacOS 15.2 · aarch64\nMySQL Shell: 8.4.0\n"
            "AI: Claude (Anthropic) · claude-x");
}

TEST(AboutInfo, OsLine) {
  struct Case {
    std::optional<std::string> sw_vers;
    std::optional<std::string> os_release;
    const char* expected;
  };
  // A present first value selects macOS, and a blank one drops only the version. Otherwise the
  // os-release text decides: PRETTY_NAME wins over NAME and VERSION_ID and loses its "(bookworm)"
  // part, while without it NAME and VERSION_ID are joined, so Fedora gives "Fedora Linux 40" with
  // the backslash escape undone. Empty and absent text both fall back to "Linux".
  const Case cases[] = {
      {"15.2\n", std::nullopt, "macOS 15.2 · aarch64"},
      {"  \n", std::nullopt, "macOS · aarch64"},
      {std::nullopt, "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 · aarch64"},
      {std::nullopt, "NAME='Arch Linux'\nID=arch\n", "Arch Linux · aarch64"},
      {std::nullopt, "NAME=Fedora\\ Linux\nVERSION_ID=40", "Fedora Linux 40 · aarch64"},
      {std::nullopt, "", "Linux · aarch64"},
      {std::nullopt, std::nullopt, "Linux · aarch64"},
  };
  for (const Case& c : cases) EXPECT_EQ(about::os_line(c.sw_vers, c.os_release, "aarch64"), c.expected);
}

namespace {

class AboutTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (const char* old = std::getenv("TAVIX_MYSQLSH")) old_ = old;
    // Registers a pointer to a fixture member, so TearDown has to clear it before the fixture is
    // destroyed.
    app::set_desktop(&desktop_);
  }
  void TearDown() override {
    app::set_desktop(nullptr);
    // An empty optional means the variable was not set at all, which differs from set but empty;
    // each state is put back as it was.
    if (old_)
      setenv("TAVIX_MYSQLSH", old_->c_str(), 1);
    else
      unsetenv("TAVIX_MYSQLSH");
  }

  // Points TAVIX_MYSQLSH at a stand-in script with the given body.
  void stand_in(const std::string& body) {
    fs::path path = dir_.path() / "mysqlsh";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it can be run. A second call overwrites the first script.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    setenv("TAVIX_MYSQLSH", path.c_str(), 1);
  }

  // Runs the event loop until the placeholder is gone, whatever replaces it; false after 10
  // seconds.
  static bool wait_probe(const about::About& view) {
    return QTest::qWaitFor([&] { return view.mysqlsh() != "Checking…"; }, 10000);
  }

  static std::string expected_info(const std::string& mysqlsh) {
    app::BuildInfo b = app::build_info();
    return about::system_info_text(b, about::current_os_line(b.arch), mysqlsh, "Off");
  }

  tavix_test::TempDir dir_;
  app::RecordingDesktop desktop_;
  int keys_seen_ = 0;
  std::optional<std::string> old_;
};

}  // namespace

TEST_F(AboutTest, ShowsTheProbeResult) {
  struct Case {
    const char* name;
    std::string script;
    std::chrono::milliseconds timeout;
    const char* mysqlsh;
  };
  const Case cases[] = {
      {"prints a version", "echo 'mysqlsh   Ver 8.4.0 for Linux on x86_64'", std::chrono::seconds(20), "8.4.0"},
      {"exits with 1", "echo 'broken' >&2; exit 1", std::chrono::seconds(20), "Not installed"},
      {"sleeps past the limit", "exec sleep 30", std::chrono::milliseconds(200), "Not installed"},
  };
  for (const Case& c : cases) {
    stand_in(c.script);
    // The first duration limits the probe, the second is how long "Copied" stays on the label.
    about::About view(nullptr, {c.timeout, std::chrono::seconds(2)});
    // No events have run since the constructor, so the placeholder must still be showing.
    EXPECT_EQ(view.mysqlsh(), "Checking…");
    ASSERT_TRUE(wait_probe(view)) << c.name;
    EXPECT_EQ(view.mysqlsh(), c.mysqlsh) << c.name;

    view.copy_info();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected_info(c.mysqlsh)) << c.name;
  }
}

TEST_F(AboutTest, CopyShowsCopiedForAWhile) {
  fs::path marker = dir_.path() / "probed";
  // The sleep keeps the probe running while the click below is made.
  stand_in("sleep 0.3; echo 'Ver 9.1.0'; touch '" + marker.string() + "'");
  about::About view(nullptr, {std::chrono::seconds(20), std::chrono::milliseconds(300)});
  auto* copy = view.findChild<QLabel*>("about-copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), "Copy System Info");

  QTest::mouseClick(copy, Qt::LeftButton);  // before the probe ends
  EXPECT_TRUE(view.copied());
  EXPECT_EQ(copy->text(), "Copied");
  std::string text = QApplication::clipboard()->text().toStdString();
  // The newlines on both sides pin the whole line: a copy made during the probe carries the
  // placeholder.
  EXPECT_NE(text.find("\nMySQL Shell: Checking…\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(", ") + std::string(app::build_info().commit) + ", built "), std::string::npos);

  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.copied(); }, 10000));
  EXPECT_EQ(copy->text(), "Copy System Info");
  ASSERT_TRUE(wait_probe(view));
  EXPECT_EQ(view.mysqlsh(), "9.1.0");
}

TEST_F(AboutTest, ClosingBeforeTheProbeEndsDropsItsAnswer) {
  fs::path marker = dir_.path() / "probed";
  // The marker is touched before the version is printed, so its existence shows that the script
  // got past its sleep although the view was already destroyed.
  stand_in("sleep 0.3; touch '" + marker.string() + "'; echo 'Ver 1.0'");
  { about::About view; }
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker); }, 10000));
  QTest::qWait(100);  // the answer arrives for a view that is gone
  // Passing means getting here without a crash.
  SUCCEED();
}

TEST_F(AboutTest, LinksAndCloseButton) {
  stand_in("echo 'Ver 8.0.1'");
  QWidget modal;
  keys_seen_ = 0;
  tavix::keys::on_action(&modal, tavix::keys::Action::MenuCancel, [this] { ++keys_seen_; });
  // Owned by `modal`, which deletes it at the end of the test.
  auto* view = new about::About(&modal);
  EXPECT_EQ(view->objectName(), "about");
  for (const char* id :
       {"about-icon", "about-name", "about-version", "about-site", "about-x", "about-notice", "about-copy"})
    EXPECT_NE(view->findChild<QLabel*>(id), nullptr) << id;
  EXPECT_EQ(view->findChild<QLabel*>("about-name")->text(), "Tavix");
  app::BuildInfo b = app::build_info();
  EXPECT_EQ(view->findChild<QLabel*>("about-version")->text().toStdString(),
            "Version " + std::string(b.version) + " (" + std::string(b.build) + ")");

  QTest::mouseClick(view->findChild<QLabel*>("about-site"), Qt::LeftButton);
  QTest::mouseClick(view->findChild<QLabel*>("about-x"), Qt::LeftButton);
  // Comparing the whole vector checks the order and that each click opened exactly one address.
  EXPECT_EQ(desktop_.urls, (std::vector<std::string>{std::string(app::kWebsite), std::string(app::kAuthorProfile)}));

  QTest::mouseClick(view->findChild<QPushButton*>("about-close"), Qt::LeftButton);
  // The close button reaches the MenuCancel handler on the parent; the view itself still exists
  // and is used below.
  EXPECT_EQ(keys_seen_, 1);
  ASSERT_TRUE(wait_probe(*view));
}
