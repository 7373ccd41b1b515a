// A live theme change leaves the open window as a window built in the new
// theme would be: the same colours in every visible widget, a tab hidden
// during the change included once it is shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavix/config_store/connection_store.hpp"
#include "tavix/secret/secret_store.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "theme/registry.hpp"
#include "theme/ui.hpp"
#include "welcome/editor.hpp"
#include "workspace_support.hpp"

namespace workspace_test {
namespace {

using tavix::app::Modal;
using tavix::app::Workspace;

// One line per visible widget: its place in the tree (names, or classes, with
// a count among like siblings), class and palette colours; sorted, as a
// restyle may build some children again.
void describe(QWidget* w, const std::string& path, std::vector<std::string>& out) {
  if (!w->isVisible()) return;
  std::string line = path + " " + w->metaObject()->className();
  const QPalette& p = w->palette();
  for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button,
                    QPalette::ButtonText, QPalette::Highlight})
    line += " " + p.color(role).name(QColor::HexArgb).toStdString();
  out.push_back(std::move(line));
  std::map<std::string, int> seen;
  for (QObject* child : w->children())
    if (auto* cw = qobject_cast<QWidget*>(child)) {
      std::string key = cw->objectName().isEmpty() ? cw->metaObject()->className() : cw->objectName().toStdString();
      const int n = seen[key]++;
      std::string place = path;
      place += '/';
      place += key;
      place += '#';
      place += std::to_string(n);
      describe(cw, place, out);
    }
}

std::vector<std::string> look(Workspace& ws) {
  std::vector<std::string> out;
  describe(&ws, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

// The first few lines that differ, for the failure message.
std::string differences(const std::vector<std::string>& live, const std::vector<std::string>& fresh) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(live.size(), fresh.size()) && shown < 6; ++i) {
    const std::string a = i < live.size() ? live[i] : "(none)", b = i < fresh.size() ? fresh[i] : "(none)";
    if (a == b) continue;
    out += "\n live:  ";
    out += a;
    out += "\n fresh: ";
    out += b;
    ++shown;
  }
  return out;
}

// The window above the status bar (whose memory readout moves on its own).
QImage shot(Workspace& ws) {
  auto* status = ws.findChild<QWidget*>("status-bar");
  return ws.grab(QRect(0, 0, ws.width(), status ? status->y() : ws.height())).toImage();
}

void open(Workspace& ws) {
  ws.resize(1200, 800);
  ws.add_conn(offline_conn("one"));
  ws.show_connections = false;
  ws.new_query("SELECT 1");
  ws.new_query("SELECT 2");
  ws.inspector_open = true;
  ws.show();
  ws.show_modal(Modal::of_kind(Modal::Kind::Settings));
  settle();
}

// Check boxes are framed in the input border and filled in the accent when
// on, in both looks (Fusion's own frame vanishes on a dark window).
TEST(ThemeChange, CheckBoxIndicatorsUseTheThemesInputColours) {
  tavix_test::TempHome home;
  tavix::theme::install_app_theme();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(tavix::theme::ui().is_dark ? "dark" : "light");
    const tavix::theme::ThemeConfig* t = tavix::theme::toolkit().active();
    ASSERT_TRUE(t);
    for (bool on : {false, true}) {
      QStyleOptionButton opt;
      opt.rect = QRect(0, 0, 13, 13);
      opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
      QImage img(13, 13, QImage::Format_ARGB32);
      img.fill(t->color("background"));
      {
        QPainter p(&img);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, nullptr);
      }
      if (on) {
        EXPECT_EQ(img.pixelColor(2, 10), t->color("primary.background"));
      } else {
        EXPECT_EQ(img.pixelColor(6, 0), t->color("input.border"));
        EXPECT_NE(img.pixelColor(6, 0), t->color("background"));
      }
    }
    tavix::theme::toggle_dark_light();
  }
}

// The connection editor's problem lines take the theme's danger colour, and
// the new theme's after a switch.
TEST(ThemeChange, ProblemLinesUseTheThemesDangerColour) {
  tavix_test::TempHome home;
  tavix::theme::install_app_theme();
  auto store =
      tavix_core::config::ConnectionStore::open_at(home.path() / "connections.json", tavix_core::memory_secret_store());
  tavix::welcome::ConnectionEditor editor(store, std::nullopt);
  editor.show();
  auto* host = editor.findChild<QLineEdit*>("form-host");
  auto* url = editor.findChild<QLineEdit*>("form-url");
  ASSERT_TRUE(host && url);
  host->clear();
  Q_EMIT host->editingFinished();
  ASSERT_FALSE(editor.save());
  url->setText("redis://x");
  Q_EMIT url->editingFinished();
  auto colour = [&](const char* id) {
    auto* label = editor.findChild<QLabel*>(id);
    EXPECT_TRUE(label) << id;
    return label ? label->palette().color(QPalette::WindowText) : QColor();
  };
  for (int round = 0; round < 2; ++round) {
    const tavix::theme::ThemeConfig* t = tavix::theme::toolkit().active();
    ASSERT_TRUE(t);
    SCOPED_TRACE(tavix::theme::ui().is_dark ? "dark" : "light");
    QApplication::processEvents();
    for (const char* id : {"form-url-error", "form-status"}) EXPECT_EQ(colour(id), t->color("danger.background")) << id;
    EXPECT_EQ(editor.status_text().toStdString(), "Enter a host");
    tavix::theme::toggle_dark_light();
  }
}

// Toggles between the house themes, then first switches to other built-in
// themes of both kinds and back.
TEST(ThemeChange, LiveSwitchLooksAsAWindowBuiltInTheNewTheme) {
  tavix_test::TempHome home;
  tavix::theme::install_app_theme();
  ASSERT_TRUE(tavix::theme::ui().is_dark);
  Workspace live(nullptr, options(home));
  open(live);
  const QImage dark_shot = shot(live);
  struct Step {
    const char* theme;  // nullptr: toggle
    bool dark;
  };
  const Step steps[] = {{nullptr, false}, {nullptr, true}, {"Ocean", true},
                        {"Paper", false}, {"Fog", false},  {"Tavix Dark", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.theme ? step.theme : step.dark ? "toggle to dark" : "toggle to light");
    if (step.theme) {
      const std::optional<std::size_t> index = tavix::theme::theme_index(step.theme);
      ASSERT_TRUE(index);
      tavix::theme::choose_theme(*index);
    } else {
      tavix::theme::toggle_dark_light();
    }
    settle();
    ASSERT_EQ(tavix::theme::ui().is_dark, step.dark);
    Workspace fresh(nullptr, options(home));
    open(fresh);
    std::vector<std::string> a = look(live), b = look(fresh);
    EXPECT_TRUE(a == b) << differences(a, b);
    EXPECT_TRUE(shot(live) == shot(fresh));
    // The first tab was hidden during the change.
    live.activate_tab(0);
    fresh.activate_tab(0);
    settle();
    a = look(live), b = look(fresh);
    EXPECT_TRUE(a == b) << differences(a, b);
    EXPECT_TRUE(shot(live) == shot(fresh));
    live.activate_tab(1);
    settle();
  }
  EXPECT_TRUE(shot(live) == dark_shot);
}

}  // namespace
}  // namespace workspace_test
