// The desktop portal reader against a stand-in portal on the session bus.
// ctest runs it on a bus of its own (dbus-run-session).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QThread>

#include <atomic>

#include "test_support.hpp"
#include "theme/system_appearance.hpp"

namespace tavix::theme {
namespace {

// Stands in for the desktop's settings portal and checks how its colour scheme turns into
// is_dark(): 1 means dark, 2 light, and 0 leaves it to the start palette. The object lives on a
// thread of its own, so it can answer while the test thread waits for the reply; scheme is atomic
// because both threads use it.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  std::atomic<uint> scheme{0};
 public Q_SLOTS:
  QDBusVariant Read(const QString& name_space, const QString& key) {
    if (name_space != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
      return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    // The portal wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme.load())));
  }
};

QPalette palette_of(const QColor& window) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  return p;
}

TEST(Portal, ColorSchemeDecidesAndNoPreferenceFallsBack) {
  if (!QDBusConnection::sessionBus().isConnected()) {
    // In CI a missing bus fails the test, so it can't drop out unnoticed behind a skip.
    if (tavix_test::in_ci()) FAIL() << "no D-Bus session bus";
    GTEST_SKIP() << "no D-Bus session bus";
  }
  QThread thread;
  auto* portal = new FakePortal;
  portal->moveToThread(&thread);
  thread.start();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
  ASSERT_TRUE(
      bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal, QDBusConnection::ExportAllSlots));
  if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    // Destroying a running QThread aborts the program, and the portal may be deleted only once its
    // thread has ended.
    thread.quit();
    thread.wait();
    delete portal;
    GTEST_SKIP() << "a desktop portal already runs on this bus";
  }

  auto light_start = make_system_appearance(palette_of(QColor(0xF0, 0xF0, 0xF0)));
  auto dark_start = make_system_appearance(palette_of(QColor(0x10, 0x10, 0x10)));
  // Each reader is asked for the opposite of its start palette, so a right answer can only come
  // from the portal.
  portal->scheme = 1;
  EXPECT_TRUE(light_start->is_dark());
  portal->scheme = 2;
  EXPECT_FALSE(dark_start->is_dark());
  portal->scheme = 0;
  EXPECT_FALSE(light_start->is_dark());
  EXPECT_TRUE(dark_start->is_dark());

  bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
  bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  thread.quit();
  thread.wait();
  delete portal;
  // No portal at all: the start palette decides.
  EXPECT_TRUE(dark_start->is_dark());
}

}  // namespace
}  // namespace tavix::theme

#include "portal_test.moc"
