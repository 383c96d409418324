#include "fit_layout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <vector>

namespace kestrova::dialog {

namespace {

// Kept between a grown control and what it pushes aside, and inside a frame's edge.
constexpr int kGap = 4;
constexpr int kEdge = 6;
// A control that ends this close to a growing panel's right edge is taken to stand at it.
constexpr int kAnchor = 24;

// Controls the template hides stay out of the way: they are never shown.
bool Placed(const QWidget* widget) {
    return !widget->property("templateHidden").toBool();
}

std::vector<QWidget*> Siblings(QWidget* host) {
    std::vector<QWidget*> siblings;
    for (QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (Placed(child) && !child->isWindow()) {
            siblings.push_back(child);
        }
    }
    return siblings;
}

// The smallest frame among `siblings` that holds `control`, or nullptr for the host.
QWidget* FrameOf(QWidget* control, const std::vector<QWidget*>& siblings) {
    QWidget* best = nullptr;
    const QPoint centre = control->geometry().center();
    for (QWidget* sibling : siblings) {
        if (sibling == control || qobject_cast<QGroupBox*>(sibling) == nullptr) {
            continue;
        }
        const QRect frame = sibling->geometry();
        const bool larger = frame.width() * frame.height() > control->width() * control->height();
        if (larger && frame.contains(centre) &&
            (best == nullptr || frame.width() * frame.height() < best->width() * best->height())) {
            best = sibling;
        }
    }
    return best;
}

bool SameRow(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

}  // namespace

int TextWidthNeeded(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) {
            return 0;
        }
        const int frame = label->width() - label->contentsRect().width();
        return label->fontMetrics().horizontalAdvance(label->text()) + frame + 1;
    }
    if (const auto* check = qobject_cast<const QCheckBox*>(widget)) {
        return check->text().isEmpty() ? 0 : check->sizeHint().width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        if (button->text().isEmpty()) {
            return 0;
        }
        // The text and the button's margins; not the style's least width of a button.
        const QStyle* style = button->style();
        int width = button->fontMetrics().horizontalAdvance(button->text()) +
                    2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                    2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        if (button->menu() != nullptr) {
            width += style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        }
        return width;
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title().isEmpty() ? 0 : box->minimumSizeHint().width();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->count() == 0 ? 0 : combo->sizeHint().width();
    }
    return 0;
}

namespace {

// GrowControl among `siblings`, the host's placed controls: a whole page's fitting finds
// them once, as growing moves and resizes them but never adds or hides one.
void GrowAmong(QWidget* host, const std::vector<QWidget*>& siblings, QWidget* control, int width) {
    const QRect place = control->geometry();
    const bool grows = width > place.width();
    QWidget* frame = FrameOf(control, siblings);
    const QRect area = frame != nullptr ? frame->geometry() : host->rect();
    // What the frame holds besides the control; the frames that hold the control stay,
    // and what the control holds (a frame growing) stays where it is inside it.
    std::vector<QWidget*> inside;
    for (QWidget* sibling : siblings) {
        const QRect other = sibling->geometry();
        if (sibling != control && sibling != frame && area.contains(other.center()) && !other.contains(place) &&
            !place.contains(other.center())) {
            inside.push_back(sibling);
        }
    }
    // The nearest control right of it in its row stops it; everything from that one's
    // left edge rightwards in the frame moves as a column.
    const QWidget* stop = nullptr;
    for (QWidget* sibling : inside) {
        const QRect other = sibling->geometry();
        if (other.left() > place.left() + place.width() / 2 && SameRow(other, place) &&
            (stop == nullptr || other.left() < stop->x())) {
            stop = sibling;
        }
    }
    // A text that fits its control can still run under a neighbour the template lets
    // overlap the control's right end (a caption and the value after it).
    if (!grows && (stop == nullptr || stop->x() > place.right())) {
        return;
    }
    const int newRight = place.left() + width;
    int shift = 0;
    if (stop != nullptr) {
        shift = std::max(0, newRight + kGap - stop->x());
        const int column = stop->x();
        if (shift > 0) {
            for (QWidget* sibling : inside) {
                if (sibling->x() >= column) {
                    sibling->move(sibling->x() + shift, sibling->y());
                }
            }
        }
    }
    if (grows) {
        control->resize(width, place.height());
    }
    // The frame grows to keep its contents inside its edge.
    int rightmost = std::max(newRight, place.right() + 1);
    for (const QWidget* sibling : inside) {
        rightmost = std::max(rightmost, sibling->geometry().right() + 1);
    }
    const int edge = frame != nullptr ? kEdge : kEdge * 2;
    const int extra = rightmost + edge - (area.right() + 1);
    if (extra <= 0) {
        return;
    }
    if (frame != nullptr) {
        GrowAmong(host, siblings, frame, frame->width() + extra);
    } else {
        host->resize(host->width() + extra, host->height());
    }
}

}  // namespace

void GrowControl(QWidget* host, QWidget* control, int width) {
    GrowAmong(host, Siblings(host), control, width);
}

void GrowWithRightEdge(QWidget* host, QWidget* control, int width) {
    const int extra = width - control->width();
    if (extra <= 0) {
        return;
    }
    const std::vector<QWidget*> siblings = Siblings(host);
    const int edge = control->geometry().right();
    // What ends at the edge, each frame with what ends at its own edge.
    std::vector<QWidget*> moving;
    for (QWidget* sibling : siblings) {
        if (sibling == control || sibling->geometry().right() < edge - kAnchor) {
            continue;
        }
        QWidget* frame = FrameOf(sibling, siblings);
        if (frame == nullptr || frame->geometry().right() >= edge - kAnchor) {
            moving.push_back(sibling);
        }
    }
    for (QWidget* sibling : moving) {
        if (qobject_cast<QGroupBox*>(sibling) != nullptr) {
            sibling->resize(sibling->width() + extra, sibling->height());
        } else {
            sibling->move(sibling->x() + extra, sibling->y());
        }
    }
    control->resize(width, control->height());
    host->resize(host->width() + extra, host->height());
}

int ContentWidth(QWidget* host) {
    int right = 0;
    for (const QWidget* control : Siblings(host)) {
        right = std::max(right, control->geometry().right() + 1);
    }
    return right + kEdge;
}

void FitTexts(QWidget* host) {
    const std::vector<QWidget*> siblings = Siblings(host);
    std::vector<QWidget*> controls = siblings;
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    for (QWidget* control : controls) {
        if (const int needed = TextWidthNeeded(control); needed > 0) {
            GrowAmong(host, siblings, control, needed);
        }
    }
}

}  // namespace kestrova::dialog
