// The wlroots focus for the window's event loop: the reader's descriptor on a socket
// notifier, its changes as a signal.
#pragma once

#include <QObject>
#include <QString>

#include "service/focus_wayland.h"

class QSocketNotifier;

namespace kestrova {

class WaylandFocusSource : public QObject {
    Q_OBJECT
public:
    // Connects to the compositor (WAYLAND_DISPLAY) and asks for its list of windows.
    explicit WaylandFocusSource(QObject* parent = nullptr);
    ~WaylandFocusSource() override;

    // Whether the compositor offers the list; Problem() says why not.
    bool Available() const { return reader_.Available(); }
    QString Problem() const { return QString::fromStdString(reader_.Problem()); }
    // Says the window active now, even when it was said before (as at the start).
    void SayFocus() { reader_.TellFocus(); }

signals:
    // The app id of the window now activated; empty when none is.
    void focusChanged(const QString& applicationId, const QString& executable);

private:
    WaylandFocusReader reader_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kestrova
