#pragma once
// The assistant panel of a query tab: the toolbar, the privacy line, the
// not-ready notice, the streamed reply in "ai-out" and the actions under a
// finished reply. It draws its `PanelModel` and hands every click to it.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "ai_panel/model/panel.hpp"
#include "ai_panel/model/reply.hpp"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tavix::widgets {
class Button;
class CheckRow;
class IconView;
}  // namespace tavix::widgets

namespace tavix::ai_panel {

class ReplyCanvas;

class PanelWidget : public QWidget {
  Q_OBJECT
 public:
  /// `on_close` hides the panel (its close button); `on_settings` opens the AI settings.
  PanelWidget(PanelServices services, TabLink tab, std::function<void()> on_close, std::function<void()> on_settings,
              QWidget* parent = nullptr);

  PanelModel& model() { return *model_; }
  QLineEdit* question() const { return question_; }
  ReplyCanvas* canvas() const { return canvas_; }
  /// Redraws from the model; new reply text only rebuilds the segments that changed.
  void refresh();
  /// The reply poll (40 ms while streaming).
  QTimer* poll_timer() { return &poll_; }
  /// One poll step: copies new reply text and redraws when it moved.
  void poll_once();
  /// Starts the poller when the model streams.
  void follow();
  /// The narrowest the question field gets.
  static constexpr int kQuestionMinimum = 220;
  /// As narrow as the bar gets with its tools on the row under it, so that
  /// a narrow tab moves them there instead of widening the panel.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build_reply();
  /// Puts the tools beside the question field where the bar has room for
  /// both, else on the row under it.
  void fit_bar();

  std::unique_ptr<PanelModel> model_;
  ReplyView view_;
  QTimer poll_;
  QLineEdit* question_;
  QWidget* bar_ = nullptr;
  QWidget* tools_ = nullptr;
  QWidget* tools_row_ = nullptr;
  widgets::Button* ask_;
  widgets::Button* stop_;
  widgets::CheckRow* samples_;
  widgets::IconView* shield_ok_;
  widgets::IconView* shield_warn_;
  QLabel* privacy_;
  QLabel* model_label_;
  QWidget* notice_;
  QLabel* notice_text_;
  QScrollArea* out_;
  QWidget* error_box_;
  QLabel* error_text_;
  ReplyCanvas* canvas_;
  QWidget* status_row_;
  QLabel* status_text_;
  QWidget* actions_;
  widgets::Button* replace_;
  widgets::Button* insert_;
  widgets::Button* copy_;
  QLabel* check_ok_;
  QLabel* check_bad_;
  QLabel* footer_;
  std::optional<std::string> shown_sql_;
};

}  // namespace tavix::ai_panel
