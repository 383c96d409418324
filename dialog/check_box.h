// A check box's tick as a page writes it. Pages act on `toggled`, which a click, the
// space bar and an assistive tool's toggle action all emit (the toggle action of a
// screen reader emits no `clicked`), so a tick the page writes itself must not emit it.
#pragma once

#include <QAbstractButton>
#include <QSignalBlocker>

namespace kestrova::dialog {

inline void ShowTicked(QAbstractButton* box, bool ticked) {
    const QSignalBlocker quiet(box);
    box->setChecked(ticked);
}

}  // namespace kestrova::dialog
