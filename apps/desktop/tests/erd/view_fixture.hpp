#pragma once
// A shown diagram view on the shop catalog whose load the test completes,
// with its toasts recorded.

#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "erd/erd_view.hpp"
#include "erd/model/saved_writer.hpp"
#include "erd_fixture.hpp"

namespace erd_test {

struct ShownView {
  std::vector<std::function<void(tavix_core::Result<CatalogPtr>)>> pending;
  std::unique_ptr<tavix::erd::ErdView> view;
  std::vector<std::string> toasts;
  ShownView(std::string profile, std::string schema, bool read_only = false, int width = 1000) {
    tavix::erd::ErdViewInit init;
    init.profile_id = std::move(profile);
    init.schema = std::move(schema);
    init.read_only = read_only;
    init.load = [this](bool, std::function<void(tavix_core::Result<CatalogPtr>)> done) {
      pending.push_back(std::move(done));
    };
    view = std::make_unique<tavix::erd::ErdView>(std::move(init));
    QObject::connect(view.get(), &tavix::erd::ErdView::tab_event, [this](const tavix::app::TabEvent& e) {
      if (auto* t = std::get_if<tavix::app::tab_event::Toast>(&e)) toasts.push_back(t->text);
    });
    pending.back()(shop());
    view->resize(width, 700);
    view->show();
    QTest::qWait(30);
  }
  // The view's closing write ends before the temporary home goes.
  ~ShownView() {
    view.reset();
    tavix::erd::SavedWriter::shared().drain();
  }
  tavix::erd::ErdTab& tab() { return view->tab(); }
  bool wait_toast() {
    return QTest::qWaitFor([&] { return !toasts.empty(); }, 5000);
  }
};

}  // namespace erd_test
