/*
 * Tells whether the desktop is dark by asking the settings portal over D-Bus on each query, with
 * the start palette's darkness as the fallback. One process-wide source stands behind
 * system_is_dark; it is created by init_system_appearance or else on the first query. Initialise
 * it before the theme replaces the application palette, or the fallback is judged from the theme's
 * own colours.
 */
#include "theme/system_appearance.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

namespace tavix::theme {

namespace {

// The call blocks the UI thread; a missing portal must not stall start-up.
constexpr int kPortalTimeoutMs = 250;

// Empty when there is no session bus, on an error or timeout, and when the reply holds no number.
std::optional<std::uint32_t> read_portal_color_scheme() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  // Read wraps the value in a variant, older portals in two.
  QVariant v = reply.arguments().first();
  // Stops at the first value that is not a variant; the bound keeps the unwrapping finite.
  for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>(); ++depth) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  std::uint32_t value = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

class PortalAppearance : public SystemAppearance {
 public:
  // Judged once, so palettes the application sets later do not change the fallback.
  explicit PortalAppearance(const QPalette& start) : start_dark_(palette_is_dark(start)) {}
  bool is_dark() override {
    // A reply without a preference falls through to the start palette, just like no reply.
    if (auto scheme = read_portal_color_scheme())
      if (auto dark = color_scheme_is_dark(*scheme)) return *dark;
    return start_dark_;
  }

 private:
  bool start_dark_;
};

std::unique_ptr<SystemAppearance>& source() {
  static std::unique_ptr<SystemAppearance> s;
  return s;
}

}  // namespace

std::optional<bool> color_scheme_is_dark(std::uint32_t value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

bool palette_is_dark(const QPalette& palette) {
  // Lightness runs from 0 to 255: #0e1014 has (20 + 14) / 2 = 17 and counts as dark, white has
  // 255.
  return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

std::unique_ptr<SystemAppearance> make_system_appearance(const QPalette& start_palette) {
  return std::make_unique<PortalAppearance>(start_palette);
}

void init_system_appearance(const QPalette& start_palette) {
  // A source set earlier, such as a test's fake, is kept.
  if (!source()) source() = make_system_appearance(start_palette);
}

void set_system_appearance(std::unique_ptr<SystemAppearance> s) { source() = std::move(s); }

bool system_is_dark() {
  if (!source()) source() = make_system_appearance(QGuiApplication::palette());
  return source()->is_dark();
}

}  // namespace tavix::theme
