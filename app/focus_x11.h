// The X11 focus for the window's event loop: the reader's descriptor on a socket
// notifier, its changes as a signal.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "service/focus_x11.h"

class QSocketNotifier;

namespace kestrova {

class X11FocusSource : public QObject {
    Q_OBJECT
public:
    // Connects to `display` (DISPLAY when empty).
    explicit X11FocusSource(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11FocusSource() override;

    // Whether the X server could be reached; Problem() says why not.
    bool Available() const { return reader_.Available(); }
    QString Problem() const { return QString::fromStdString(reader_.Problem()); }
    // Reads the active window now and says it (as at the start).
    void ReadActiveWindow() { reader_.TellFocus(); }

signals:
    // The application whose window is active: its WM_CLASS class, and its executable's
    // name where the window names its process (empty otherwise); both empty when no
    // window is active.
    void focusChanged(const QString& applicationId, const QString& executable);

private:
    X11FocusReader reader_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kestrova
