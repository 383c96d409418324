// The one way the tool shows a message: modal, OK only; and the one question it asks,
// before closing with changes not yet applied. Tests install handlers that record
// the text and answer instead of showing a box.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrova::dialog {

using MessageBoxHandler = std::function<void(QWidget* parent, const QString& text)>;

void ShowMessageBox(QWidget* parent, const QString& text);
// True while a message box is up (the real one or a test's).
bool MessageBoxOpen();
// An empty handler restores the real message box.
void SetMessageBoxHandler(MessageBoxHandler handler);
// While set, no message box is shown and nothing is asked: the process is ending.
void SetMessageBoxesEnded(bool ended);

// What the user chose when closing the window with unapplied changes.
enum class CloseChoice { Apply, Discard, GoBack };
inline constexpr const char* kUnappliedChangesQuestion =
    "Your changes have not been applied to the mouse yet. Apply them before closing?";
using CloseQuestionHandler = std::function<CloseChoice(QWidget* parent)>;
// Asks with three buttons: "Apply" (the default, on Enter), "Discard" and "Go Back"
// (on Escape).
CloseChoice AskBeforeClosing(QWidget* parent);
void SetCloseQuestionHandler(CloseQuestionHandler handler);

// Asks before something that cannot be taken back: `confirm` (for example "Replace")
// does it, "Cancel" (the default, and Escape) does not. True when confirmed.
using ConfirmHandler = std::function<bool(QWidget* parent, const QString& text)>;
bool AskToConfirm(QWidget* parent, const QString& text, const QString& confirm);
void SetConfirmHandler(ConfirmHandler handler);

}  // namespace kestrova::dialog
