#pragma once
// The designers of host views: one per host, found by the host's tab id and
// dropped when the host is destroyed. UI thread.

#include <cstddef>
#include <cstdint>

#include "designer/designer_view.hpp"

namespace tavix::designer {

/// The designer registered for the host, made (as a child of `host`, its
/// load started) on the first call; later calls return it unchanged and
/// ignore `init`. The entry goes when the host is destroyed.
DesignerView* embedded(QWidget* host, std::uint64_t host_id, DesignerInit init);

/// The designer registered for a host id, or null.
DesignerView* registered(std::uint64_t host_id);

}  // namespace tavix::designer
