// Turns a dialog template into Qt widgets on a host widget, converting dialog units
// with the dialog font's metrics, and keeps every control findable by its id.
#pragma once

#include <QFont>
#include <QHash>
#include <QWidget>
#include <string>
#include <vector>

#include "dialog_template.h"

namespace kestrova::dialog {

// Dialog-unit conversion: horizontal units are a quarter of the font's average
// character width, vertical units an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(const QRect& units) const;

private:
    int baseX_;
    int baseY_;
};

// The dialog font: the desktop's font at 8 points.
QFont DialogFont();

class DialogControls {
public:
    QWidget* Widget(int id) const { return controls_.value(id, nullptr); }
    template <typename T>
    T* Get(int id) const {
        return qobject_cast<T*>(Widget(id));
    }
    void Add(int id, QWidget* widget) { controls_.insert(id, widget); }

    // The controls that stand for a setting, in the template's order.
    struct Keyed {
        int id;
        std::string key;
        std::string ticked;
        int slider;
    };
    const std::vector<Keyed>& KeyedControls() const { return keyed_; }
    void AddKeyed(Keyed control) { keyed_.push_back(std::move(control)); }

private:
    QHash<int, QWidget*> controls_;
    std::vector<Keyed> keyed_;
};

// Creates the template's controls as children of `host` and sizes the host to the
// template, grown where a caption needs more room (fit_layout.h). Returns the controls
// that have an id.
DialogControls BuildDialog(QWidget* host, const DialogTemplate& dialogTemplate);

}  // namespace kestrova::dialog
