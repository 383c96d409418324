// The window as the owner of the mouse on the session bus: the bus's requests become the
// window's own flows, queued behind what runs, shown at once; the properties follow the
// state every flow hands back.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/bus/bus_service.h"
#include "device/session/client_request.h"
#include "main_window.h"
#include "ui_queue.h"

class QFileSystemWatcher;

namespace kestrova {

class MainWindow;

class BusOwner : public QObject {
    Q_OBJECT
public:
    // Serves `window` on the session bus at `address` (the user's when empty), with the
    // simulated devices' events for clients to play when `simulation` is given.
    BusOwner(MainWindow& window, const std::string& address = {}, SimulationHandler simulation = {});
    ~BusOwner() override;

    bool Serving() const { return service_ && service_->Serving(); }
    std::string Problem() const { return service_ ? service_->Problem() : std::string(); }

private:
    using Answer = std::function<void(ClientAnswer)>;
    void Handle(const ClientRequest& request, const Answer& answer);
    // set, import and load: the wanted record made on the worker from what the mouse
    // holds, then written.
    void Write(const ClientRequest& request, const Answer& answer);
    // Pairing: `request.pairingStarted` once the dongle is in pairing mode, `answer` at
    // the end of the wait.
    void Pair(const ClientRequest& request, const Answer& answer);
    void Publish();
    // On the worker: what a flow found, announced before the window shows it.
    void PublishState(const DeviceState& state);
    void CheckPairing();
    // Why no further call can queue, or empty.
    std::string QueueFull() const;
    // What ties a request's flow to its caller.
    static MainWindow::ClientCall CallOf(const ClientRequest& request, const Answer& answer);
    // Answers a flow's caller; after a failed exchange the calls queued behind end too.
    void Finish(const ClientAnswer& done, bool exchangeFailed, const Answer& answer);
    // Retries the bus while another program holds the name.
    void Serve();
    // Watches the configurations' folder (or, until it exists, the nearest folder above
    // it), so that one saved, copied or removed by any program shows in the property.
    void WatchConfigurations();

    // More calls than any script makes at once; beyond, a call is refused at once.
    static constexpr std::size_t kMostQueuedCalls = 64;
    // Reads asked for before the start-up exchange ended.
    std::vector<std::function<void()>> afterStartUp_;

    // While another program holds the name: the bus is tried again as soon as it lets go,
    // and every two seconds in case that news was missed.
    static constexpr int kServeRetryMs = 2000;
    std::unique_ptr<NameFreedWatch> nameFreed_;
    MainWindow& window_;
    std::string address_;
    SimulationHandler simulation_;
    UiQueue toWindow_;
    struct PairWait {
        std::shared_ptr<ClockTimer> deadline;
        Answer answer;
        unsigned seconds;
        // A flow has ended since pairing started.
        bool armed;
    };
    std::deque<PairWait> pairWaits_;
    // The service and what it was last given to announce, for the window's thread and the
    // worker alike.
    std::mutex publishing_;
    BusProperties published_;
    bool stateFromWorker_ = false;
    std::unique_ptr<BusService> service_;
    QFileSystemWatcher* folderWatcher_ = nullptr;
};

}  // namespace kestrova
