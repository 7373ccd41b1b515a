#pragma once
// The Schedules tab's shared helpers: a date-time worded relative to now,
// and the tooltip of an element.

#include <QString>
#include <QWidget>

#include <string>

#include "tavix/timefmt/timefmt.hpp"

namespace tavix::backup::schedules {

/// "yesterday 02:00", "today 02:00", "tomorrow 02:00", "Fri 02:00" (2 to 6
/// days ahead), else "3 Mar 02:00", with the year when it is not now's.
/// English names whatever the locale.
std::string when(tavix_core::timefmt::LocalTime t, tavix_core::timefmt::LocalTime now);

/// Gives the element its hover tooltip and returns it.
template <class W>
W* tip(W* element, const QString& text) {
  if (element->toolTip() != text) element->setToolTip(text);
  return element;
}

}  // namespace tavix::backup::schedules
