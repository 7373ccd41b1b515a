#include "app/first_input.hpp"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace tavix::app {

namespace {

class FirstInput final : public QObject {
 public:
  explicit FirstInput(std::function<void()> work) : QObject(QCoreApplication::instance()), work_(std::move(work)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        if (work_) {
          QCoreApplication::instance()->removeEventFilter(this);
          deleteLater();
          std::exchange(work_, nullptr)();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::function<void()> work_;
};

}  // namespace

void on_first_input(std::function<void()> work) { new FirstInput(std::move(work)); }

}  // namespace tavix::app
