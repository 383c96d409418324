// Makes room for texts: where a caption, in the language in use, needs more width than
// the template gave its control, the control grows, and what stands right of it in its
// frame moves right by as much as the free room does not take up; the frame and the
// host grow with it. Rows stay rows and columns stay columns.
#pragma once

#include <QWidget>

namespace kestrova::dialog {

// The width `widget` needs to show its text whole, or 0 when it shows none of its own
// (an edit, a slider, an empty label, a label that wraps its text).
int TextWidthNeeded(const QWidget* widget);

// Gives `control`, a child of `host`, `width` of room as described above: it widens to
// `width`, and a neighbour in its row that begins within that width moves right.
void GrowControl(QWidget* host, QWidget* control, int width);

// Widens `control` to `width` and the host with it, keeping what ends at the control's
// right edge there: frames that end there widen, other controls move (a button under
// a panel stays under its right corner).
void GrowWithRightEdge(QWidget* host, QWidget* control, int width);

// How wide `host` must be to show its controls, with the margin kept at the right.
int ContentWidth(QWidget* host);

// Grows every control of `host` whose text does not fit, from left to right.
void FitTexts(QWidget* host);

}  // namespace kestrova::dialog
