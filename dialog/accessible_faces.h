// What assistive tools see of three kinds of control where Qt's own accessible faces
// fall short:
// - a button with a menu opens it after answering the tool, so a screen reader that
//   presses it is not held until the menu closes;
// - a slider whose positions stand for larger values (50 CPI a step) gives and takes
//   values in the units the window shows beside it;
// - a label that announces is a notification: each new message it is given is said
//   by a screen reader without the focus moving to it.
#pragma once

#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QObject;
class QPoint;
class QPushButton;
class QSlider;
class QString;

namespace kestrova::dialog {

// Installs the faces once for the application; the builder calls it.
void InstallAccessibleFaces();

// The value one position of `slider` stands for, as assistive tools read and set it.
void SetValuePerStep(QSlider* slider, std::uint32_t valuePerStep);

// `label` is a notification; Announce says `message`, a part of its text, anew.
void MakeAnnouncing(QLabel* label);
void Announce(QLabel* label, const QString& message);

// A menu's entry chosen through an assistive tool is triggered without closing the
// menu; this closes it (and its open submenus) as a click would.
void CloseOnChoice(QMenu* menu);
// `menu` opens from `button`, closing on a choice however it was made.
void GiveMenu(QPushButton* button, QMenu* menu);
// `button` opens `menu` when clicked (by its own handler).
void OpensMenu(QPushButton* button, QMenu* menu);
// Adds the entry `caption` to `menu`, whose `run` opens a dialog. It runs once the
// choice has been answered and the menu has closed: a dialog opened inside the choice
// would hold the menu's loop, and an assistive tool's call, until it closed.
QAction* AddDialogEntry(QMenu* menu, const QString& caption, QObject* context, std::function<void()> run);
// Opens `menu` at `at` until it closes: the entry chosen, by a click, the keys or an
// assistive tool, or none. The menu must close on a choice (CloseOnChoice).
QAction* ChooseFromMenu(QMenu* menu, const QPoint& at);

}  // namespace kestrova::dialog
