#include "theme/install.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QStyleFactory>

#include <optional>
#include <string>

#include "tavix/lib/dev_env.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/text/utf8.hpp"
#include "theme/appearance.hpp"
#include "theme/check_style.hpp"
#include "theme/registry.hpp"
#include "theme/system_appearance.hpp"
#include "theme/ui.hpp"

namespace tavix::theme {

namespace {

std::string read_prefs_file() {
  tavix_core::saved::remove_stale_temporaries_once(prefs_path());
  return tavix_core::saved::read_data_text(prefs_path()).value_or(std::string());
}

std::optional<std::string> dev_theme() { return tavix_core::dev_env("TAVIX_DEV_THEME"); }

}  // namespace

void install_app_theme(const std::function<void()>& fonts_ready) {
  // The desktop's palette, taken before the theme replaces it, is what
  // "system" mode falls back on when no portal answers.
  static bool captured = false;
  if (!captured) {
    captured = true;
    init_system_appearance(QGuiApplication::palette());
    // Fusion draws every control from the palette and the style sheet.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
      QApplication::setStyle(new CheckStyle(fusion));
  }

  std::string prefs = read_prefs_file();
  std::optional<std::string> dev = dev_theme();
  // The sheet needs no font: it is built and parsed while fontconfig loads.
  prepare_app_sheet();
  if (fonts_ready) fonts_ready();
  const QStringList families = QFontDatabase::families();
  std::string mono = pick_mono([&families](std::string_view name) {
    return families.contains(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), Qt::CaseSensitive);
  });
  install_ui(build_ui(read_prefs(prefs), dev ? std::optional<std::string_view>(*dev) : std::nullopt, std::move(mono),
                      system_is_dark));
  apply();
}

}  // namespace tavix::theme
