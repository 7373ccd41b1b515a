#include "theme/install.hpp"

namespace tavix::theme {

void install_app_theme() {}

}  // namespace tavix::theme
