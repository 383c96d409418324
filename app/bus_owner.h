// The window as the owner of the mouse on the session bus: the bus's requests become the
// window's own flows, queued behind what runs, shown at once; the properties follow the
// state every flow hands back.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "device/bus/bus_service.h"
#include "device/session/client_request.h"
#include "ui_queue.h"

class QTimer;

namespace kestrova {

class MainWindow;

class BusOwner : public QObject {
    Q_OBJECT
public:
    // Serves `window` on the session bus at `address` (the user's when empty).
    BusOwner(MainWindow& window, const std::string& address = {});
    ~BusOwner() override;

    bool Serving() const { return service_ && service_->Serving(); }
    std::string Problem() const { return service_ ? service_->Problem() : std::string(); }

private:
    using Answer = std::function<void(ClientAnswer)>;
    void Handle(const ClientRequest& request, const Answer& answer);
    // set, import and load: the wanted record made on the worker from what the mouse
    // holds, then written.
    void Write(const ClientRequest& request, const Answer& answer);
    void Pair(unsigned seconds, const Answer& answer);
    void Publish();
    void CheckPairing();

    MainWindow& window_;
    UiQueue toWindow_;
    struct PairWait {
        std::shared_ptr<QTimer> deadline;
        Answer answer;
        unsigned seconds;
        // A flow has ended since pairing started.
        bool armed;
    };
    std::deque<PairWait> pairWaits_;
    std::unique_ptr<BusService> service_;
};

}  // namespace kestrova
