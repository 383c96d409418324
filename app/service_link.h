// The window's way to the service that owns the mouse, over the session bus: it runs the
// window's flows there and hears how each ended, hears the flows the service runs for
// itself and for other programs, and tells it while the window holds changes not yet
// applied. When the service goes, it is started again, and the window hears that
// another owner took its place.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "device/session/window_flows.h"

namespace kestrova {

// Starts the service when no program owns the mouse's name on `bus`: the bus starts it
// where it is installed, else it is started from beside this program (a build tree).
void StartServiceIfNone(QDBusConnection bus, QObject* context);

class ServiceLink : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<WindowOutcome>)>;

    // Whether the link starts the service while none runs (tests start their own).
    enum class Starting { WhenNone, Never };
    // On the user's session bus.
    explicit ServiceLink(QObject* parent = nullptr);
    // On `bus` (tests: a private bus).
    ServiceLink(QDBusConnection bus, Starting starting, QObject* parent = nullptr);
    ~ServiceLink() override;

    // Runs `flow` in the service; `done` hears its outcome, or nothing when the service
    // could not run it (none answers, it went meanwhile).
    void Run(const WindowFlow& flow, Done done);
    // The window holds changes not yet applied, or no longer does; told again to a new owner.
    void HoldEdits(bool holding);
    // A flow the owner ran for itself or for another program.
    void SetOwnerOutcome(std::function<void(const WindowOutcome&)> shown) { ownerOutcome_ = std::move(shown); }
    // Why the owner did not take a flow (an older service without the window's methods,
    // a bus that refuses the call); not while the service is being started.
    void SetProblem(std::function<void(const QString&)> problem) { problem_ = std::move(problem); }
    // The owner went (it is started again), and another took its place.
    void SetOwnerGone(std::function<void()> gone) { ownerGone_ = std::move(gone); }
    void SetOwnerReplaced(std::function<void()> replaced) { ownerReplaced_ = std::move(replaced); }

private slots:
    void OnFlowEnded(uint number, const QByteArray& outcome);

private:
    void Watch();
    void OwnerChanged(const QString& was, const QString& now);
    // Ends every flow asked for with nothing: the owner will not tell their end.
    void FailPending();
    void Ended(std::uint32_t number, std::optional<WindowOutcome> outcome);

    QDBusConnection bus_;
    Starting starting_;
    // The flows sent whose number is not known yet, and those waiting for their end.
    int unnumbered_ = 0;
    std::map<std::uint32_t, Done> pending_;
    // Ends that came before their call's answer (the owner may tell one first).
    std::map<std::uint32_t, std::optional<WindowOutcome>> early_;
    bool holding_ = false;
    std::function<void(const WindowOutcome&)> ownerOutcome_;
    std::function<void(const QString&)> problem_;
    std::function<void()> ownerGone_;
    std::function<void()> ownerReplaced_;
};

}  // namespace kestrova
