#pragma once
// A designer on a real session of a test server, hosted by a plain widget
// standing in for the table tab, and the widget steps the tests take.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "designer/controls.hpp"
#include "designer/registry.hpp"
#include "session/session_test_support.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace designer_server {

using namespace tavix::designer;

class DesignerServerTest : public session_test::EngineTest {
 protected:
  /// The loaded designer of a stand-in host.
  DesignerView* open(const std::string& table, tavix_core::config::ConnectionConfig profile) {
    session_ = connect(profile);
    host_ = std::make_unique<QWidget>();
    host_->resize(1300, 760);
    DesignerInit init;
    init.session = session_;
    init.database = db_;
    init.table = table;
    static std::uint64_t host_id = 50000;
    auto* view = embedded(host_.get(), ++host_id, std::move(init));
    view->resize(1300, 760);
    host_->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->model().loading; }, 20000));
    EXPECT_FALSE(view->model().load_error) << *view->model().load_error;
    view->sync();
    return view;
  }
  DesignerView* open(const std::string& table) { return open(table, plain()); }

  /// The profile without safe mode.
  tavix_core::config::ConnectionConfig plain() const {
    auto p = profile_;
    p.safe_mode = false;
    return p;
  }

  static QString pid(const char* name, std::uint32_t n) { return tavix::widgets::element_id(name, n); }

  static QWidget* find(DesignerView* view, const QString& id) {
    auto* w = view->findChild<QWidget*>(id);
    EXPECT_TRUE(w) << id.toStdString();
    return w;
  }

  static void click(DesignerView* view, const QString& id) {
    auto* w = find(view, id);
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
  }

  /// Opens the pick's menu and clicks the item with that label.
  static void choose(DesignerView* view, const QString& id, const QString& label) {
    auto* pick = qobject_cast<Pick*>(find(view, id));
    ASSERT_TRUE(pick) << id.toStdString();
    auto* menu = pick->open_menu();
    const auto& rows = menu->list()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].label == label && !rows[i].heading) {
        QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->list()->row_rect(i).center());
        return;
      }
    FAIL() << "no item " << label.toStdString() << " in " << id.toStdString();
  }

  static void type_into(QLineEdit* input, const QString& text) {
    input->setFocus();
    input->selectAll();
    QTest::keyClicks(input, text);
  }

  /// Waits for the run's result.
  static void settle(DesignerView* view) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->model().running; }, 30000));
    QTest::qWait(20);
  }

  /// Apply clicked; done, and the draft is the reload.
  static void apply(DesignerView* view) {
    ASSERT_EQ(view->model().error_count(), 0u) << view->model().issues[0].message;
    QTest::mouseClick(find(view, "d-apply"), Qt::LeftButton);
    settle(view);
    EXPECT_EQ(view->model().apply.kind, ApplyState::Kind::Done) << view->model().apply.text;
    ASSERT_TRUE(view->model().original);
    EXPECT_EQ(view->model().draft, *view->model().original) << "the draft is the reload";
  }

  std::string cell(const std::string& sql) { return rows(sql).s(0, 0); }

  std::shared_ptr<tavix_core::Session> session_;
  std::unique_ptr<QWidget> host_;
};

}  // namespace designer_server
