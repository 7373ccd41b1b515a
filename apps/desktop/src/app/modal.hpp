#pragma once
// A dialog request of a tab or of the workspace. Tabs never open dialogs
// themselves: they send a Modal and the workspace shows it. Plain values:
// cloning copies the texts and shares the callbacks and view handles.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavix/perf/bench_record.hpp"

namespace tavix::app {

/// One named parameter of a statement: its value and whether it is sent as
/// SQL text (raw) instead of a quoted string.
struct Param {
  std::string name;
  std::string value;
  bool raw = false;
  friend bool operator==(const Param&, const Param&) = default;
};

/// One dialog. Which fields count depends on the kind (see each field).
struct Modal {
  /// In kind order.
  enum class Kind : std::uint8_t { Confirm, Params, Text, Message, RunBench, BenchResults, Settings, Rename, View };
  using Action = std::shared_ptr<const std::function<void()>>;
  using RunParams = std::shared_ptr<const std::function<void(std::vector<Param>)>>;

  Kind kind = Kind::Message;
  /// Confirm, Text, Message.
  std::string title;
  /// Confirm: the lines shown above the buttons.
  std::string body;
  /// Confirm: the OK button's label.
  std::string ok_label;
  /// Text, Message: the shown text.
  std::string text;
  /// Confirm: a risky action (red styling).
  bool danger = false;
  /// Text: shown re-indented when it is a JSON object or array.
  bool json = false;
  /// Confirm: runs once on OK, never on Cancel.
  Action on_ok;
  /// Params: in statement order.
  std::vector<Param> params;
  /// Params: runs on OK with the edited list.
  RunParams on_run;
  /// BenchResults.
  tavix_core::perf::BenchRecord bench;
  /// Rename: the id of the query tab's view.
  std::uint64_t tab = 0;
  /// View: the hosted view (a widget), the widget that takes the focus, the width.
  QPointer<QObject> view;
  QPointer<QObject> focus;
  float width = 0;
  /// The tab that asked for the dialog (set by the workspace when a tab sends
  /// it); once that tab is closed, OK does nothing.
  std::optional<std::uint64_t> owner;

  static Modal confirm(std::string title, std::string body, std::string ok_label, std::function<void()> on_ok,
                       bool danger = false) {
    Modal m;
    m.kind = Kind::Confirm;
    m.title = std::move(title);
    m.body = std::move(body);
    m.ok_label = std::move(ok_label);
    m.on_ok = std::make_shared<const std::function<void()>>(std::move(on_ok));
    m.danger = danger;
    return m;
  }
  static Modal message(std::string title, std::string text) {
    Modal m;
    m.kind = Kind::Message;
    m.title = std::move(title);
    m.text = std::move(text);
    return m;
  }
  static Modal text_view(std::string title, std::string text, bool json) {
    Modal m;
    m.kind = Kind::Text;
    m.title = std::move(title);
    m.text = std::move(text);
    m.json = json;
    return m;
  }
  static Modal ask_params(std::vector<Param> params, std::function<void(std::vector<Param>)> on_run) {
    Modal m;
    m.kind = Kind::Params;
    m.params = std::move(params);
    m.on_run = std::make_shared<const std::function<void(std::vector<Param>)>>(std::move(on_run));
    return m;
  }
  static Modal hosted(QObject* view, QObject* focus, float width) {
    Modal m;
    m.kind = Kind::View;
    m.view = view;
    m.focus = focus ? focus : view;
    m.width = width;
    return m;
  }
  static Modal of_kind(Kind kind) {
    Modal m;
    m.kind = kind;
    return m;
  }
};

}  // namespace tavix::app
