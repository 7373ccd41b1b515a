/*
 * Keeps one process-wide map from host id to a QPointer, so a designer deleted before its host
 * reads as null and its entry is erased at the next lookup instead of being returned.
 */
#include "designer/registry.hpp"

#include <QPointer>

#include <unordered_map>

namespace tavix::designer {

namespace {

std::unordered_map<std::uint64_t, QPointer<DesignerView>>& registry() {
  static std::unordered_map<std::uint64_t, QPointer<DesignerView>> map;
  return map;
}

}  // namespace

DesignerView* registered(std::uint64_t host_id) {
  auto& map = registry();
  auto it = map.find(host_id);
  if (it == map.end()) return nullptr;
  if (!it->second) {
    map.erase(it);
    return nullptr;
  }
  return it->second.data();
}

DesignerView* embedded(QWidget* host, std::uint64_t host_id, DesignerInit init) {
  if (auto* existing = registered(host_id)) return existing;
  auto* view = new DesignerView(std::move(init), host);
  registry()[host_id] = view;
  // Captures the id alone, because the host is already being destroyed when this runs.
  QObject::connect(host, &QObject::destroyed, [host_id] { registry().erase(host_id); });
  return view;
}

}  // namespace tavix::designer
