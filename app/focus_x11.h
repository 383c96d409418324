// Which application has the focus on an X11 desktop: the window manager names the active
// window in _NET_ACTIVE_WINDOW on the root window, and that window's WM_CLASS and
// _NET_WM_PID say which application it is. Changes come as property events on a
// connection of its own to the X server; nothing is polled.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

namespace kestrova {

class X11FocusSource : public QObject {
    Q_OBJECT
public:
    // Connects to `display` (DISPLAY when empty).
    explicit X11FocusSource(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11FocusSource() override;

    // Whether the X server could be reached; Problem() says why not.
    bool Available() const { return notifier_ != nullptr; }
    const QString& Problem() const { return problem_; }
    // Reads the active window now and says it (as at the start).
    void ReadActiveWindow();

signals:
    // The application whose window is active: its WM_CLASS class, and its executable's
    // name where the window names its process (empty otherwise); both empty when no
    // window is active.
    void focusChanged(const QString& applicationId, const QString& executable);

private:
    void ReadEvents();

    xcb_connection_t* connection_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t activeWindowAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    // The window last said, and what it was said as.
    std::uint32_t active_ = 0;
    QString said_;
    QString problem_;
};

}  // namespace kestrova
