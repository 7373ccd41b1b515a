#pragma once
// The join builder's searchable chooser for tables and columns: a button
// showing the current choice that opens the shared popup list, filtered and
// ranked by the fuzzy scorer.

#include <QWidget>

#include "join_builder/model/choice.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::widgets {
class Button;
class PopupList;
}  // namespace tavix::widgets

namespace tavix::join_builder {

class JoinBuilder;

/// The query of a search text: blanks trimmed, A to Z lowered.
std::string pick_query(std::string_view text);

/// The choices to show, in order, and where the separator goes.
struct Ranking {
  /// Indexes into the choices.
  std::vector<std::size_t> order;
  /// The choice above which the separator line stands: the first
  /// non-suggested one, only for an empty query with some choice suggested.
  std::optional<std::size_t> separator;
};

/// Scores every label against the query with `complete::fuzzy`; an empty
/// query keeps every choice in the caller's order, otherwise the matches
/// by score, highest first, equal scores in the caller's order.
Ranking rank_choices(const std::vector<PickChoice>& choices, std::string_view search_text);

/// Called with the builder and the chosen value.
using PickCallback = std::function<void(JoinBuilder&, const std::string&)>;

/// A chooser: the trigger "{id}-btn" (width × 36 px) and its popup list, at
/// least 280 px wide. Opening resets the builder's shared search text to
/// empty with this chooser's placeholder. In a row too narrow for it the
/// trigger shrinks (to 96 px at least) and elides its label, whole in the
/// tooltip. UI thread.
class Picker : public QWidget {
 public:
  Picker(std::weak_ptr<JoinBuilder> builder, const QString& id, const QString& label, const QString& placeholder,
         std::vector<PickChoice> choices, PickCallback callback, int width, QWidget* parent = nullptr);

  widgets::Button* trigger() const { return trigger_; }
  widgets::PopupList* popup() const { return popup_; }
  /// The choice indexes shown, in row order.
  const std::vector<std::size_t>& shown() const { return shown_; }

  void open();
  /// Rebuilds the rows from the builder's search text.
  void refresh();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void choose(int row);

  std::weak_ptr<JoinBuilder> builder_;
  QString placeholder_;
  std::vector<PickChoice> choices_;
  PickCallback callback_;
  QString label_;
  int width_;
  widgets::Button* trigger_ = nullptr;
  widgets::PopupList* popup_ = nullptr;
  std::vector<std::size_t> shown_;
};

/// `JoinBuilder::picker`: a new chooser; "jb-t0" opens by itself when the
/// builder's `pick_open` is set.
Picker* picker(const std::shared_ptr<JoinBuilder>& builder, const QString& id, const QString& label,
               const QString& placeholder, std::vector<PickChoice> choices, PickCallback callback, int width,
               QWidget* parent = nullptr);

}  // namespace tavix::join_builder
