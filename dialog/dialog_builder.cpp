#include "dialog_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <vector>

#include "controls/colour_swatch.h"
#include "fit_layout.h"
#include "translate.h"
#include "digit_edit.h"
#include "tab_host.h"

namespace kestrova::dialog {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = std::max(1, (alphabetWidth / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const {
    return (units * baseX_ + 2) / 4;
}

int DialogUnits::Y(int units) const {
    return (units * baseY_ + 4) / 8;
}

QRect DialogUnits::Rect(const QRect& units) const {
    return QRect(X(units.x()), Y(units.y()), X(units.width()), Y(units.height()));
}

QFont DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

namespace {

// A screen reader may choose a list's entry by selecting it in the list's popup while
// the popup is closed, which is no click: the list takes it as the user's choice, as a
// click on the entry would (the same signal, `activated`). While the popup is open, the
// selection follows the pointer and the list waits for the click or Enter.
void TakeChoicesOfAssistiveTools(QComboBox* combo) {
    QObject::connect(combo->view()->selectionModel(), &QItemSelectionModel::selectionChanged, combo,
                     [combo](const QItemSelection& selected) {
                         if (combo->view()->isVisible() || selected.indexes().isEmpty() || !combo->isEnabled()) {
                             return;
                         }
                         const int row = selected.indexes().first().row();
                         if (row == combo->currentIndex()) {
                             return;
                         }
                         combo->setCurrentIndex(row);
                         emit combo->activated(row);
                     });
}

QWidget* CreateControl(const ControlTemplate& control, QWidget* host) {
    switch (control.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(Tr(control.caption), host);
            if (control.centred) {
                label->setAlignment(Qt::AlignCenter);
            }
            if (control.bordered) {
                label->setFrameStyle(QFrame::Box | QFrame::Plain);
            }
            return label;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(Tr(control.caption), host);
        case ControlKind::PushButton: {
            auto* button = new QPushButton(Tr(control.caption), host);
            button->setAutoDefault(false);
            return button;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(Tr(control.caption), host);
        case ControlKind::Combo: {
            auto* combo = new QComboBox(host);
            for (const QString& item : control.items) {
                combo->addItem(Tr(item));
            }
            combo->setCurrentIndex(-1);
            TakeChoicesOfAssistiveTools(combo);
            return combo;
        }
        case ControlKind::Edit:
            return new DigitEdit(host);
        case ControlKind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, host);
            slider->setTickPosition(QSlider::NoTicks);
            return slider;
        }
        case ControlKind::TabControl:
            return new TabHost(host);
        case ControlKind::Swatch:
            return new ColourSwatch(host);
    }
    return nullptr;
}

struct Built {
    QWidget* widget;
    ControlKind kind;
    QString caption;
    QRect rect;
};

// A caption as a name: without the mnemonic's '&' and the trailing colon.
QString NameOf(QString caption) {
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    // Some captions end in the full-width colon.
    while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A))) {
        caption.chop(1);
        caption = caption.trimmed();
    }
    return caption;
}

bool IsLabel(const Built& built) {
    return (built.kind == ControlKind::Static || built.kind == ControlKind::GroupBox) &&
           !NameOf(built.caption).isEmpty();
}

// The label a reader sees for `rect`: the nearest one to its left on its row, else the
// nearest one above it.
const Built* LabelFor(const QRect& rect, const std::vector<Built>& built) {
    const Built* best = nullptr;
    int bestDistance = 0;
    for (const Built& label : built) {
        if (!IsLabel(label) || label.kind != ControlKind::Static) {
            continue;
        }
        const bool sameRow = label.rect.top() < rect.bottom() && label.rect.bottom() > rect.top();
        if (sameRow && label.rect.right() <= rect.left() + 2) {
            const int distance = rect.left() - label.rect.right();
            if (best == nullptr || distance < bestDistance) {
                best = &label;
                bestDistance = distance;
            }
        }
    }
    if (best != nullptr) {
        return best;
    }
    for (const Built& label : built) {
        if (!IsLabel(label)) {
            continue;
        }
        const bool over = label.rect.left() < rect.right() && label.rect.right() > rect.left();
        if (over && label.rect.top() <= rect.top() && label.rect.bottom() <= rect.top() + 2) {
            const int distance = rect.top() - label.rect.bottom();
            if (best == nullptr || distance < bestDistance) {
                best = &label;
                bestDistance = distance;
            }
        }
    }
    return best;
}

// The label that names a group of rows, for a short label of one of them ("X:", "Y:"):
// the nearest longer label to its left, on its row or up to three rows above.
const Built* GroupLabelFor(const QRect& rect, const std::vector<Built>& built) {
    const Built* best = nullptr;
    for (const Built& label : built) {
        if (!IsLabel(label) || label.kind != ControlKind::Static || NameOf(label.caption).size() <= 2) {
            continue;
        }
        const bool left = label.rect.right() <= rect.left() + 2;
        const bool near = label.rect.top() <= rect.bottom() && label.rect.top() >= rect.top() - 3 * rect.height();
        if (left && near &&
            (best == nullptr || label.rect.top() > best->rect.top() ||
             (label.rect.top() == best->rect.top() && label.rect.right() > best->rect.right()))) {
            best = &label;
        }
    }
    return best;
}

// Every control without a caption of its own is named by its label, which becomes its
// buddy; a label of a letter or two ("X:") is named with the one before it ("CPI 1 X").
// The focus then goes through the controls in reading order.
void NameAndOrder(std::vector<Built>& built) {
    for (Built& control : built) {
        if (control.kind != ControlKind::Combo && control.kind != ControlKind::Edit &&
            control.kind != ControlKind::Slider) {
            continue;
        }
        const Built* label = LabelFor(control.rect, built);
        if (label == nullptr) {
            continue;
        }
        QString name = NameOf(label->caption);
        if (name.size() <= 2) {
            if (const Built* group = GroupLabelFor(label->rect, built)) {
                name = NameOf(group->caption) + QLatin1Char(' ') + name;
            }
        }
        control.widget->setAccessibleName(name);
        if (auto* text = qobject_cast<QLabel*>(label->widget); text != nullptr && text->buddy() == nullptr) {
            text->setBuddy(control.widget);
        }
    }
    std::vector<const Built*> focusable;
    for (const Built& control : built) {
        if ((control.widget->focusPolicy() & Qt::TabFocus) != 0) {
            focusable.push_back(&control);
        }
    }
    // Rows first, a row from left to right. A row is what stands beside its topmost
    // control, overlapping it from top to bottom: controls of one line whose heights
    // differ (a list beside a check box) read together.
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const Built* a, const Built* b) { return a->rect.top() < b->rect.top(); });
    for (std::size_t rowStart = 0; rowStart < focusable.size();) {
        std::size_t rowEnd = rowStart + 1;
        while (rowEnd < focusable.size() && focusable[rowEnd]->rect.top() <= focusable[rowStart]->rect.bottom()) {
            ++rowEnd;
        }
        std::stable_sort(focusable.begin() + static_cast<std::ptrdiff_t>(rowStart),
                         focusable.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                         [](const Built* a, const Built* b) { return a->rect.left() < b->rect.left(); });
        rowStart = rowEnd;
    }
    for (std::size_t i = 1; i < focusable.size(); ++i) {
        QWidget::setTabOrder(focusable[i - 1]->widget, focusable[i]->widget);
    }
}

}  // namespace

DialogControls BuildDialog(QWidget* host, const DialogTemplate& dialogTemplate) {
    const QFont font = DialogFont();
    host->setFont(font);
    const DialogUnits units(font);
    host->resize(units.X(dialogTemplate.size.width()), units.Y(dialogTemplate.size.height()));
    DialogControls controls;
    std::vector<Built> built;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = CreateControl(control, host);
        QRect geometry = units.Rect(control.rect);
        if (control.kind == ControlKind::Combo) {
            // The template's height is that of the open list; the closed box is one line.
            geometry.setHeight(std::min(geometry.height(), widget->sizeHint().height()));
        }
        widget->setGeometry(geometry);
        widget->setVisible(!control.hidden);
        widget->setProperty("templateHidden", control.hidden);
        widget->setProperty("controlId", control.id);
        if (control.id >= 0) {
            controls.Add(control.id, widget);
            if (!control.key.isEmpty()) {
                controls.AddKeyed({control.id, control.key.toStdString(), control.ticked.toStdString(), control.slider});
            }
        }
        built.push_back({widget, control.kind, Tr(control.caption), geometry});
    }
    NameAndOrder(built);
    FitTexts(host);
    return controls;
}

}  // namespace kestrova::dialog
