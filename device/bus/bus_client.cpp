/*
 * Talks over D-Bus to the process that owns the service name: finds it or starts it, sends it
 * requests and follows its properties. Ask turns each request into a proxy call, turns bus errors
 * into a status and a message, and passes the answer through Printable before returning it. No
 * event loop is started here, so the wait for a pairing's end and Follow pump the connection
 * themselves. The signal handlers leave what they heard in the proxy or in Follow's locals, and
 * those loops test it between messages.
 */
#include "device/bus/bus_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "device/bus/bus_names.h"
#include "config1_proxy.h"

namespace kestrova {

namespace {

TextLines ToLines(const std::vector<sdbus::Struct<std::string, std::string>>& pairs) {
    TextLines lines;
    for (const auto& pair : pairs) {
        lines.emplace_back(pair.get<0>(), pair.get<1>());
    }
    return lines;
}

// Uses the first two places of an answer, the changes and the note. Import and LoadConfiguration
// carry a third, the kept name, which Ask takes out itself.
template <typename Answer>
WriteReport ToReport(const Answer& answer) {
    WriteReport report;
    for (const auto& change : std::get<0>(answer)) {
        report.changed.push_back({change.template get<0>(), change.template get<1>(), change.template get<2>()});
    }
    report.note = std::get<1>(answer);
    return report;
}

// How long a call waits for the owner's answer: a read is answered from what the owner
// knows, a write within the seconds the mouse takes behind the calls queued before it;
// a pairing's call returns once the dongle is in pairing mode, and its end comes by
// signal within its own time and a little more. An owner that does not answer by then
// (stopped, hung) is said to have not answered.
constexpr auto kLongestRead = std::chrono::seconds(10);
constexpr auto kLongestWrite = std::chrono::seconds(60);
constexpr auto kPairingLeeway = std::chrono::seconds(30);

// A wait as the user reads it: whole seconds, or milliseconds under a second.
std::string SpokenWait(std::chrono::microseconds wait) {
    using std::chrono::duration_cast;
    // The casts drop the fraction: 250 ms reads "250 ms", and 1500 ms reads "1 s".
    if (wait < std::chrono::seconds(1)) {
        return std::to_string(duration_cast<std::chrono::milliseconds>(wait).count()) + " ms";
    }
    return std::to_string(duration_cast<std::chrono::seconds>(wait).count()) + " s";
}

// Text from the owner goes to a terminal: control characters (C0, DEL and C1, which a
// terminal obeys) are shown as "?", line breaks and tabs only where a text has lines.
std::string Printable(std::string text, bool lines = false) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 controls are the byte C2 followed by 80 to 9F. Both bytes are replaced
        // by a single "?", since replacing one would leave a broken character. C2 9B, which a
        // terminal may take as ESC [, becomes "?", while C2 A9 passes unchanged.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            ++i;
            shown += '?';
        } else if ((byte < 0x20 && !(lines && (byte == '\n' || byte == '\t'))) || byte == 0x7F) {
            shown += '?';
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

// Just `text`, which holds an export, keeps its line breaks and tabs. A string added to
// ClientAnswer must be added here as well, or it would reach the terminal with its control
// characters.
ClientAnswer Printable(ClientAnswer answer) {
    answer.error = Printable(std::move(answer.error));
    answer.kept = Printable(std::move(answer.kept));
    answer.text = Printable(std::move(answer.text), true);
    for (auto& [name, value] : answer.lines) {
        name = Printable(std::move(name));
        value = Printable(std::move(value));
    }
    answer.write.error = Printable(std::move(answer.write.error));
    answer.write.note = Printable(std::move(answer.write.note));
    for (KeyChange& change : answer.write.changed) {
        change.key = Printable(std::move(change.key));
        change.now = Printable(std::move(change.now));
        change.was = Printable(std::move(change.was));
    }
    return answer;
}

}  // namespace

class BusClient::Proxy final : public sdbus::ProxyInterfaces<io::kestrova::Config1_proxy, sdbus::Properties_proxy> {
public:
    // The base is initialized before the members, so it takes its reference while the parameter
    // still owns the connection; the move that follows changes the owner, not the object's
    // address. Registering waits for the body, when the members that the signal handlers use
    // exist.
    Proxy(std::unique_ptr<sdbus::IConnection> connection)
        : ProxyInterfaces(*connection, bus::kServiceName, bus::kObjectPath), connection_(std::move(connection)) {
        registerProxy();
    }
    // Has to happen in the destructor's body: connection_ is a member and is destroyed before the
    // base that refers to the connection.
    ~Proxy() { unregisterProxy(); }

    // The getters of the generated proxy ask the owner over the bus, so this is a series of calls
    // under the current time limit, and an sdbus::Error can come out of any of them.
    BusProperties Read() {
        BusProperties properties;
        properties.connection = Printable(Connection());
        properties.mouseAnswers = MouseAnswers();
        properties.batteryLevel = BatteryLevel();
        properties.charging = Charging();
        properties.mouseFirmware = Printable(MouseFirmware());
        properties.dongleFirmware = Printable(DongleFirmware());
        properties.busy = Busy();
        properties.pairing = Pairing();
        properties.switchingPaused = SwitchingPaused();
        for (std::string& name : Configurations()) {
            properties.configurations.push_back(Printable(std::move(name)));
        }
        return properties;
    }

    sdbus::IConnection& Bus() { return *connection_; }
    std::function<void()> changed;
    // The pairing whose end is awaited, and its end as the owner told it: the error's name
    // (empty: paired) and its message. An end told before the call's answer came is kept
    // by its number, so that it is found once the number is known.
    std::optional<std::uint32_t> awaited;
    std::optional<std::pair<std::string, std::string>> pairingEnded;
    std::map<std::uint32_t, std::pair<std::string, std::string>> endedEarly;

private:
    // The window's own client hears these; kestrova-ctl has no use for them.
    void onWindowFlowEnded(const std::uint32_t&, const std::vector<std::uint8_t>&) override {}
    // An empty `awaited` equals no number, so an end told before the number is known goes into the
    // map. Once a number is awaited, the end of another pairing is dropped. The map's emplace
    // keeps the first end told for a number.
    void onPairingEnded(const std::uint32_t& pairing, const std::string& error, const std::string& message) override {
        if (awaited == pairing) {
            pairingEnded.emplace(error, message);
        } else if (!awaited && endedEarly.size() < kEndsKept) {
            endedEarly.emplace(pairing, std::pair{error, message});
        }
    }
    // Ends are also collected when this client has asked for no pairing, for example during a long
    // Follow, so the map needs a bound.
    static constexpr std::size_t kEndsKept = 64;

    // The values sent with the signal are not used; it prompts Follow to read the properties
    // again.
    void onPropertiesChanged(const std::string& interfaceName, const std::map<std::string, sdbus::Variant>&,
                             const std::vector<std::string>&) override {
        if (interfaceName == bus::kInterface && changed) {
            changed();
        }
    }

    std::unique_ptr<sdbus::IConnection> connection_;
};

std::unique_ptr<BusClient> BusClient::FindOwner(const std::string& address) {
    try {
        std::unique_ptr<sdbus::IConnection> connection =
            address.empty() ? sdbus::createSessionBusConnection() : sdbus::createSessionBusConnectionWithAddress(address);
        bool owned = false;
        // The bus is asked whether the name has an owner before anything is sent to that name,
        // because a call to a name without one can make the bus start the service. Finding an
        // owner must not start one.
        auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        daemon->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(std::string(bus::kServiceName)).storeResultsTo(owned);
        if (!owned) {
            return nullptr;
        }
        connection->setMethodCallTimeout(kLongestRead);
        return std::unique_ptr<BusClient>(new BusClient(std::make_unique<Proxy>(std::move(connection))));
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

namespace {

// How long a service started here has to take its name.
constexpr auto kServiceStartWait = std::chrono::seconds(5);

// Starts the service as a process of its own session, with nothing of the caller's
// (no terminal, no pipe a reader waits to close); its process, or -1.
pid_t StartService(const std::string& service) {
    // Tested before the fork, since a failed exec would show up just as the child ending with
    // status 127. An empty path, as ServiceBeside returns when it finds nothing, ends here too.
    if (service.empty() || ::access(service.c_str(), X_OK) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    // The parent leaves here with the child's process number, or with -1 when fork failed; the
    // child alone goes on.
    if (child != 0) {
        return child;
    }
    ::setsid();
    // Opened for reading and writing, so one descriptor can stand in for all three standard
    // streams. close_range then closes everything from 3 up, including what the caller had open.
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
    }
    ::close_range(3, ~0U, 0);
    ::execl(service.c_str(), service.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

std::string BusClient::ServiceBeside(const std::string& executable) {
    // For /opt/k/ctl/kestrova-ctl this tries /opt/k/ctl/kestrova-service, then
    // /opt/k/service/kestrova-service. The first that can be executed wins.
    const std::filesystem::path self(executable);
    for (const std::filesystem::path& candidate :
         {self.parent_path() / "kestrova-service", self.parent_path().parent_path() / "service" / "kestrova-service"}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.lexically_normal();
        }
    }
    return {};
}

std::unique_ptr<BusClient> BusClient::FindOrStartOwner(const std::string& service, const std::string& address) {
    if (std::unique_ptr<BusClient> owner = FindOwner(address)) {
        return owner;
    }
    try {
        std::unique_ptr<sdbus::IConnection> connection =
            address.empty() ? sdbus::createSessionBusConnection() : sdbus::createSessionBusConnectionWithAddress(address);
        auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::uint32_t started = 0;
        try {
            // Installed, the bus (or systemd for the user) starts it and answers once it
            // has its name.
            daemon->callMethod("StartServiceByName")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string(bus::kServiceName), std::uint32_t{0})
                .storeResultsTo(started);
            // The reply code in `started` is not looked at: whether the service was started or
            // already running, FindOwner settles it. If it finds no owner, null is returned
            // without trying the service beside the caller.
            return FindOwner(address);
        } catch (const sdbus::Error&) {
            // Not installed (a source tree): started from beside the caller.
        }
        const pid_t child = StartService(service);
        if (child < 0) {
            return nullptr;
        }
        const auto deadline = std::chrono::steady_clock::now() + kServiceStartWait;
        // Asks about every 20 ms; the poll without descriptors serves as the sleep.
        while (std::chrono::steady_clock::now() < deadline) {
            bool owned = false;
            daemon->callMethod("NameHasOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string(bus::kServiceName))
                .storeResultsTo(owned);
            if (owned) {
                return FindOwner(address);
            }
            // A service that ended at once (no bus for it, say) is not waited for.
            int status = 0;
            // The name is looked up once more after the exit, as another process may have taken it
            // since the check above. waitpid also reaps the child.
            if (::waitpid(child, &status, WNOHANG) == child) {
                return FindOwner(address);
            }
            ::poll(nullptr, 0, 20);
        }
    } catch (const sdbus::Error&) {
    }
    // Reached when the time is up or the bus fails; a service started above is left running.
    return nullptr;
}

BusClient::BusClient(std::unique_ptr<Proxy> proxy) : proxy_(std::move(proxy)), longestRead_(kLongestRead) {}

void BusClient::SetLongestRead(std::chrono::milliseconds wait) {
    longestRead_ = wait;
}

std::chrono::microseconds BusClient::LongestWaitFor(const ClientRequest& request) const {
    using Kind = ClientRequest::Kind;
    // Pair takes the default because this limit covers just the call that begins it; the wait for
    // its end has a deadline of its own in Ask. SetLongestRead does not touch the limit for
    // writes.
    switch (request.kind) {
        case Kind::Set:
        case Kind::Import:
        case Kind::Reset:
        case Kind::LoadConfiguration: return kLongestWrite;
        default: return longestRead_;
    }
}

// Defined here, where Proxy is a complete type, as unique_ptr needs that to delete it.
BusClient::~BusClient() = default;

ClientAnswer BusClient::Ask(const ClientRequest& request) {
    ClientAnswer answer;
    using Kind = ClientRequest::Kind;
    try {
        // The limit stays on the connection between calls, so it is set anew for each request;
        // otherwise a read after a write would wait as long as the write.
        proxy_->Bus().setMethodCallTimeout(LongestWaitFor(request));
        switch (request.kind) {
            case Kind::Status: answer.lines = ToLines(proxy_->GetStatus()); break;
            case Kind::Get: answer.lines = ToLines(proxy_->GetSettings(request.keys)); break;
            case Kind::Set: {
                std::vector<sdbus::Struct<std::string, std::string>> changes;
                for (const auto& [key, value] : request.changes) {
                    changes.emplace_back(key, value);
                }
                answer.write = ToReport(proxy_->SetSettings(changes));
                break;
            }
            case Kind::Export: answer.text = proxy_->Export(); break;
            case Kind::Import: {
                const auto written = proxy_->Import(request.text);
                answer.write = ToReport(written);
                answer.kept = std::get<2>(written);
                break;
            }
            case Kind::Reset: answer.kept = proxy_->FactoryReset(); break;
            case Kind::Pair: {
                // `awaited` may still hold the number of an earlier pairing. If it were left set,
                // an end that arrives before the new number is known would be dropped instead of
                // kept in endedEarly.
                proxy_->pairingEnded.reset();
                proxy_->awaited.reset();
                proxy_->endedEarly.clear();
                const std::uint32_t pairing = proxy_->Pair(request.seconds);
                proxy_->awaited = pairing;
                if (const auto early = proxy_->endedEarly.find(pairing); early != proxy_->endedEarly.end()) {
                    proxy_->pairingEnded = early->second;
                }
                // Counted from the answer to Pair: for a request of 60 seconds the wait ends after
                // 90.
                const std::chrono::seconds longest = std::chrono::seconds(request.seconds) + kPairingLeeway;
                const auto deadline = std::chrono::steady_clock::now() + longest;
                sdbus::IConnection& bus = proxy_->Bus();
                while (!proxy_->pairingEnded && std::chrono::steady_clock::now() < deadline) {
                    // The queue is emptied before polling, because a message already read from the
                    // socket no longer makes the descriptor readable and would be left lying until
                    // the next wake-up. onPairingEnded runs inside this call, hence the test
                    // before each message.
                    while (!proxy_->pairingEnded && bus.processPendingRequest()) {
                    }
                    if (proxy_->pairingEnded) {
                        break;
                    }
                    const sdbus::IConnection::PollData data = bus.getEventLoopPollData();
                    pollfd fd{data.fd, data.events, 0};
                    // Clamped to at most a second a round: 45 s left gives 1000, 300 ms gives 300.
                    // A deadline that has just passed gives 0, where a negative number would make
                    // poll wait without end.
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    ::poll(&fd, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000)));
                }
                if (!proxy_->pairingEnded) {
                    answer.status = kClientNoDevice;
                    answer.error = "the running kestrova-config did not tell the end of the pairing within " +
                                   std::to_string(longest.count()) + " s";
                } else if (!proxy_->pairingEnded->first.empty()) {
                    answer.status = bus::StatusFor(proxy_->pairingEnded->first);
                    answer.notPaired = proxy_->pairingEnded->first == bus::kNotPairedError;
                    answer.error = proxy_->pairingEnded->second;
                }
                break;
            }
            case Kind::ListConfigurations: {
                // Names come first with an empty value, then the damaged ones with the text the
                // owner sent for each, so the value tells them apart.
                const auto [names, damaged] = proxy_->ListConfigurations();
                for (const std::string& name : names) {
                    answer.lines.emplace_back(name, std::string());
                }
                for (const auto& entry : damaged) {
                    answer.lines.emplace_back(entry.get<0>(), entry.get<1>());
                }
                break;
            }
            case Kind::SaveConfiguration: answer.replaced = proxy_->SaveConfiguration(request.text); break;
            case Kind::LoadConfiguration: {
                const auto written = proxy_->LoadConfiguration(request.text);
                answer.write = ToReport(written);
                answer.kept = std::get<2>(written);
                break;
            }
            case Kind::DeleteConfiguration: proxy_->DeleteConfiguration(request.text); break;
            case Kind::Focus: proxy_->FocusChanged(request.text, static_cast<std::int32_t>(request.pid)); break;
            case Kind::HoldSwitching: proxy_->HoldSwitching(request.hold); break;
            case Kind::PauseSwitching: proxy_->PauseSwitching(request.hold); break;
            case Kind::WindowFlow: answer.bytes = {}; break;  // the window's own client asks these
        }
    } catch (const sdbus::Error& error) {
        answer.status = bus::StatusFor(error.getName());
        answer.notPaired = error.getName() == bus::kNotPairedError;
        answer.error = error.getMessage();
        // An error named under io.kestrova. keeps the owner's own message. The others with this
        // status get a text of their own here, and the three names below are those of a call that
        // ran out of time: a Set then says "did not answer within 60 s".
        if (answer.status == kClientNoDevice && error.getName().rfind("io.kestrova.", 0) != 0) {
            const bool late = error.getName() == "org.freedesktop.DBus.Error.NoReply" ||
                              error.getName() == "org.freedesktop.DBus.Error.Timeout" ||
                              error.getName() == "System.Error.ETIMEDOUT";
            answer.error = late
                               ? "the running kestrova-config did not answer within " + SpokenWait(LongestWaitFor(request))
                               : "the running kestrova-config did not answer: " + error.getMessage();
        }
    }
    return Printable(std::move(answer));
}

// Unlike Ask, this catches nothing: an sdbus::Error from a read goes on to the caller.
BusProperties BusClient::Properties() {
    proxy_->Bus().setMethodCallTimeout(longestRead_);
    return proxy_->Read();
}

// Returns true when following ended on this side, because `shown` returned false or the reader of
// `output` went away, and false when the owner left the bus or a call failed. `shown` is called
// once with the first state and then for each state that differs from the last. A negative
// `output` means that no reader is watched.
bool BusClient::Follow(const std::function<bool(const BusProperties&)>& shown, int output) {
    bool going = true;
    BusProperties last;
    try {
        // The reads of the properties wait as long as a read, whatever was asked before.
        proxy_->Bus().setMethodCallTimeout(longestRead_);
        last = proxy_->Read();
        if (!shown(last)) {
            return true;
        }
        // Runs while messages are being processed, so it can stop the loop just by clearing
        // `going`. Comparing with `last` keeps a signal that changes none of these properties from
        // printing the same state twice.
        proxy_->changed = [&] {
            const BusProperties now = proxy_->Read();
            if (now != last) {
                last = now;
                going = shown(now);
            }
        };
        // Watch for the owner going away as well.
        sdbus::IConnection& bus = proxy_->Bus();
        bool gone = false;
        bool moved = false;
        auto daemon = sdbus::createProxy(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        daemon->uponSignal("NameOwnerChanged").onInterface("org.freedesktop.DBus").call(
            [&gone, &moved](const std::string& name, const std::string&, const std::string& owner) {
                // The bus tells of changes for other names as well, so they are filtered here. An
                // empty new owner means that nobody holds the name now.
                if (name == bus::kServiceName) {
                    // The window took the mouse over from the service, or gave it back:
                    // what the new owner shows is read at once.
                    (owner.empty() ? gone : moved) = true;
                }
            });
        // The handler above starts to receive signals with this call.
        daemon->finishRegistration();
        while (going && !gone) {
            while (bus.processPendingRequest()) {
                if (!going || gone) {
                    break;
                }
            }
            if (!going || gone) {
                break;
            }
            // The mark is cleared before the read, so a handover told during it is not lost. Going
            // round again handles whatever arrived meanwhile before the loop sleeps.
            if (std::exchange(moved, false)) {
                proxy_->changed();
                continue;
            }
            const sdbus::IConnection::PollData data = bus.getEventLoopPollData();
            // The output's reader going away shows as an error or hang-up on it, asked
            // for or not.
            pollfd fds[2] = {{data.fd, data.events, 0}, {output, 0, 0}};
            ::poll(fds, output >= 0 ? 2 : 1, data.getPollTimeout());
            // revents starts at 0 and stays 0 when `output` is negative, since then only the first
            // entry is polled. A poll cut short by a signal just leads to another round.
            if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) {
                break;
            }
        }
        // The handler refers to locals of this function, so it must be gone before they are; the
        // catch below does the same.
        proxy_->changed = {};
        return !gone;
    } catch (const sdbus::Error&) {
        proxy_->changed = {};
        return false;
    }
}

}  // namespace kestrova
