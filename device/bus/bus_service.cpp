/*
 * Serves the mouse's settings, status, pairing and configurations on the session bus. A call
 * becomes a ClientRequest for the owner's handler, whose answer is posted back to the bus's thread
 * and sent from there, as a reply or as a signal. One thread owns the connection, the shown
 * properties and the bookkeeping of callers; the others reach it through Post, so the task queue
 * is what the mutex guards. The same thread watches the bus for callers that leave and for the
 * service name moving between owners. BusService wraps that loop and turns a failed start into a
 * problem text, while NameFreedWatch, on a connection of its own, tells when the name has no
 * owner.
 */
#include "device/bus/bus_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "device/bus/bus_names.h"
#include "config1_adaptor.h"
#include "device/protocol/format_version.h"
#include "device/protocol/setting_table.h"
#include "device/session/focus_follower.h"

namespace kestrova {

namespace {

using Pairs = std::vector<sdbus::Struct<std::string, std::string>>;
using Changes = std::vector<sdbus::Struct<std::string, std::string, std::string>>;

// Keeps the order of the lines and any name that comes twice, which the map that GetValues answers
// with cannot.
Pairs ToPairs(const TextLines& lines) {
    Pairs pairs;
    for (const auto& [name, value] : lines) {
        pairs.emplace_back(name, value);
    }
    return pairs;
}

using Values = std::map<std::string, sdbus::Variant>;

// Empty text is no number, though all_of alone would say yes to it. Comparing with '0' and '9'
// keeps the answer free of the locale and refuses a sign or a space.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a setting's natural type is a number: a number, a timer's minutes (0: off), one
// CPI for both axes, a choice among numbers only (the report rate).
bool TakesNumber(const SettingKey* key) {
    // A name that FindKey does not know has no key; it counts as taking no number, so callers may
    // pass the result of the lookup on unchecked.
    if (key == nullptr) {
        return false;
    }
    switch (key->kind) {
        case KeyKind::Number:
        case KeyKind::Timer:
        case KeyKind::CpiPair:
            return true;
        case KeyKind::Choice:
            // Choices of "500" and "1000" make a number, while "500" and "auto" do not. The check
            // for an empty list is needed because all_of holds for one.
            return std::all_of(key->choices.begin(), key->choices.end(), AllDigits) && !key->choices.empty();
        default:
            return false;
    }
}

// A setting's value in its natural type: a switch a boolean, a number a uint32 (a timer
// that is off 0; X and Y apart, as a CPI can be, stay a string), anything else a string in
// the setting table's words.
sdbus::Variant Typed(const std::string& name, const std::string& value) {
    const SettingKey* key = FindKey(name);
    if (key != nullptr && key->kind == KeyKind::Switch) {
        return sdbus::Variant(value == "on");
    }
    if (TakesNumber(key)) {
        std::uint32_t number = 0;
        // "off" has no digits to parse, so it is turned into 0 first; Worded turns a timer's 0
        // back into "off".
        if (value == "off") {
            return sdbus::Variant(number);
        }
        // The whole text must be the number. "1600" ends at its last character and becomes the
        // uint32 1600; a text like "800/1600" would stop at the slash, and "4294967296" is out of
        // range, so both fall through to the string below.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && end == value.data() + value.size()) {
            return sdbus::Variant(number);
        }
    }
    return sdbus::Variant(value);
}

// A value as a client sent it, in the setting table's words; empty with `wrong` said when
// its type is none the setting takes.
std::string Worded(const std::string& name, const sdbus::Variant& value, std::string& wrong) {
    // An unknown name gives no key here. Such a setting can be sent as a string only, and it is
    // left to the handler to judge the name.
    const SettingKey* key = FindKey(name);
    const std::string type = value.peekValueType();
    // A string passes as it is for any kind of setting, even an empty one. That is why a caller
    // has to test `wrong`, not the returned text, to learn whether the value was refused.
    if (type == "s") {
        return value.get<std::string>();
    }
    const bool isSwitch = key != nullptr && key->kind == KeyKind::Switch;
    if (type == "b" && isSwitch) {
        return value.get<bool>() ? "on" : "off";
    }
    if ((type == "u" || type == "i") && TakesNumber(key)) {
        // 64 bits hold both types whole: the uint32 4294967295 stays positive and the int32 -5
        // becomes "-5". No range is checked here.
        const std::int64_t number = type == "u" ? std::int64_t{value.get<std::uint32_t>()} : value.get<std::int32_t>();
        // Zero means "off" for a timer alone; for other numbers it stays "0".
        if (key->kind == KeyKind::Timer && number == 0) {
            return "off";
        }
        return std::to_string(number);
    }
    // A double sent for a number setting called `x` gives: x takes a uint32, not the type "d".
    wrong = name + " takes " +
            (isSwitch ? std::string("a boolean") : TakesNumber(key) ? std::string("a uint32") : std::string("a string")) +
            ", not the type \"" + type + "\"";
    return {};
}

// An application's id is short; a longer one is cut, not taken whole.
constexpr std::size_t kLongestApplicationId = 256;

// The new value comes before the old one, and clients read the fields by position, so the order is
// part of the interface.
Changes ToChanges(const WriteReport& report) {
    Changes changes;
    for (const KeyChange& change : report.changed) {
        changes.emplace_back(change.key, change.now, change.was);
    }
    return changes;
}

}  // namespace

// Fills in what the device state tells. The rules, the default configuration, the pause and the
// pairing flag keep their defaults here; ShowRules adds the first three.
BusProperties PropertiesOf(const DeviceState& state, bool busy, std::vector<std::string> configurations) {
    BusProperties properties;
    properties.connection = state.Connection() == ConnectionKind::Wired      ? "wired"
                            : state.Connection() == ConnectionKind::Wireless ? "wireless"
                                                                             : "none";
    properties.mouseAnswers = state.MouseAnswers();
    // -1 stands for a level not known, since the property is a plain int32 with no way to be
    // absent.
    properties.batteryLevel = state.batteryLevel ? *state.batteryLevel : -1;
    // Without a known level the mouse is not shown as charging, whatever the state's own flag
    // says, so a client does not meet charging beside -1.
    properties.charging = state.batteryLevel && state.charging;
    properties.mouseFirmware = state.mouseFirmware ? FormatVersion(*state.mouseFirmware) : std::string();
    properties.dongleFirmware = state.dongleFirmware ? FormatVersion(*state.dongleFirmware) : std::string();
    properties.busy = busy;
    properties.configurations = std::move(configurations);
    return properties;
}

// Replaces the rules shown before, so it can be called again on the same properties without
// doubling them.
void ShowRules(BusProperties& properties, const FocusRules& rules) {
    properties.rules.clear();
    for (const FocusRule& rule : rules.rules) {
        properties.rules.emplace_back(rule.application, rule.configuration);
    }
    properties.defaultConfiguration = rules.fallback;
    properties.switchingPaused = rules.paused;
}

// The bus's own thread: it serves calls, sends answers and announces properties; the
// other threads hand it work through a queue and an eventfd that wakes its poll.
class BusService::Loop final : public sdbus::AdaptorInterfaces<io::kestrova::Config1_adaptor, sdbus::Properties_adaptor> {
public:
    // The base class is built first and takes the connection by reference, before connection_
    // takes it over; moving it any earlier would hand the base a null pointer. The thread starts
    // last, once all that it reads is in place.
    Loop(std::unique_ptr<sdbus::IConnection> connection, ClientRequestHandler handler, NameHolder holder,
         std::function<void(NameEvent)> nameEvents, SimulationHandler simulation)
        : AdaptorInterfaces(*connection, bus::kObjectPath),
          connection_(std::move(connection)),
          handler_(std::move(handler)),
          nameEvents_(std::move(nameEvents)),
          simulation_(std::move(simulation)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // The simulation interface exists only when there is a `play` handler. Its methods have to
        // be added before registerAdaptor, which finishes the registration of the object.
        if (simulation_.play) {
            getObject()
                .registerMethod("Play")
                .onInterface(bus::kSimulationInterface)
                .withInputParamNames("event")
                .implementedAs([this](const std::string& event) {
                    // The handler answers with what is wrong, and an empty text means the event
                    // was played. It runs on the bus's thread, so other calls wait until it
                    // returns.
                    if (const std::string wrong = simulation_.play(event); !wrong.empty()) {
                        throw sdbus::Error(bus::kErrors[0].name, wrong);
                    }
                });
            getObject()
                .registerMethod("Advance")
                .onInterface(bus::kSimulationInterface)
                .withInputParamNames("milliseconds")
                .implementedAs([this](const std::uint32_t milliseconds) {
                    // Without an `advance` handler the method is still there, but each call fails
                    // with the reason, which tells the caller more than an unknown method would.
                    const std::string wrong =
                        simulation_.advance ? simulation_.advance(milliseconds)
                                            : "the owner's own waits run on real time (--simulate-clock=stepped "
                                              "puts them on a clock that Advance moves)";
                    if (!wrong.empty()) {
                        throw sdbus::Error(bus::kErrors[0].name, wrong);
                    }
                });
        }
        // From here the object is complete. Calls that arrive are not handled until Run processes
        // them on the thread started below.
        registerAdaptor();
        // A caller that leaves the bus has its calls that have not started dropped.
        daemon_ = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        // The proxy shares the loop's connection, so this handler runs inside
        // processPendingRequest on the bus's thread and may touch holders_ and callers_ without a
        // lock. It is registered before the name is asked for, so that no later move of the name
        // goes unseen.
        daemon_->uponSignal("NameOwnerChanged").onInterface("org.freedesktop.DBus").call(
            [this](const std::string& name, const std::string& was, const std::string& owner) {
                // The service name moves between owners, which concerns this owner's standing and
                // not a caller's leaving, so it is dealt with first.
                if (name == bus::kServiceName) {
                    OnNameMoved(was, owner);
                    return;
                }
                // A name with no new owner has left the bus. Well-known names pass this test too
                // but match nothing below, since both collections are keyed by the callers' unique
                // names.
                if (!owner.empty()) {
                    return;
                }
                // A window that leaves holds nothing back any more.
                if (holders_.erase(name) > 0) {
                    ClientRequest released{ClientRequest::Kind::HoldSwitching};
                    released.text = name;
                    handler_(std::move(released), [](ClientAnswer) {});
                }
                if (const auto caller = callers_.find(name); caller != callers_.end()) {
                    // The lock fails when all requests of this caller have ended; then there is
                    // nothing left to tell and just the entry goes.
                    if (const std::shared_ptr<std::atomic<bool>> gone = caller->second.lock()) {
                        gone->store(true);
                    }
                    callers_.erase(caller);
                }
            });
        daemon_->finishRegistration();
        try {
            // Done before the thread exists, so the blocking call to the bus has the connection to
            // itself.
            TakeName(holder);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so what it would
            // undo is undone here, in the same order, before the error goes on to BusService.
            daemon_.reset();
            unregisterAdaptor();
            ::close(wake_);
            throw;
        }
        thread_ = std::thread([this] { Run(); });
    }

    ~Loop() {
        // The flag is set by a task, so the bus's thread alone touches it and it needs no lock.
        // The post also wakes the poll, which may be waiting without a time limit. Answers posted
        // before it are still run.
        Post([this] { stopping_ = true; });
        thread_.join();
        // The proxy and the object's registration both use the connection. The base class outlives
        // connection_, a member, so its registration has to be taken back here, while the
        // connection is still there.
        daemon_.reset();
        unregisterAdaptor();
        ::close(wake_);
    }

    // From any thread: runs `task` on the bus's thread.
    void Post(std::function<void()> task) {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        // Each post adds to the eventfd's count, which stays readable until it is read. A task
        // posted just before the poll begins therefore ends that poll at once instead of being
        // missed.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    void Publish(const BusProperties& properties) {
        // The properties are copied into the task, as the caller's may change before it runs. The
        // comparison happens on the bus's thread, against what was shown last, in the order of
        // publishing.
        Post([this, properties] {
            std::vector<std::string> changed;
            const auto note = [&](bool differs, const char* name) {
                if (differs) {
                    changed.emplace_back(name);
                }
            };
            // A battery that goes from 42 to 41 with all else equal puts "BatteryLevel" alone on
            // the list. A new property needs its line here, or its changes are not announced.
            note(properties.connection != shown_.connection, "Connection");
            note(properties.mouseAnswers != shown_.mouseAnswers, "MouseAnswers");
            note(properties.batteryLevel != shown_.batteryLevel, "BatteryLevel");
            note(properties.charging != shown_.charging, "Charging");
            note(properties.mouseFirmware != shown_.mouseFirmware, "MouseFirmware");
            note(properties.dongleFirmware != shown_.dongleFirmware, "DongleFirmware");
            note(properties.busy != shown_.busy, "Busy");
            note(properties.pairing != shown_.pairing, "Pairing");
            note(properties.configurations != shown_.configurations, "Configurations");
            note(properties.rules != shown_.rules, "Rules");
            note(properties.defaultConfiguration != shown_.defaultConfiguration, "DefaultConfiguration");
            note(properties.switchingPaused != shown_.switchingPaused, "SwitchingPaused");
            // Set before the signal goes out, because building the signal reads the values through
            // the getters below, which answer from shown_; the other way round it would carry the
            // old values.
            shown_ = properties;
            // Publishing the same properties again sends nothing, so an owner may publish as often
            // as it likes.
            if (!changed.empty()) {
                emitPropertiesChangedSignal(bus::kInterface, changed);
            }
        });
    }

private:
    // The flags of the bus's RequestName.
    static constexpr std::uint32_t kAllowReplacement = 1;
    static constexpr std::uint32_t kReplaceExisting = 2;
    static constexpr std::uint32_t kDoNotQueue = 4;
    // Not a flag but the bus's reply: the name is now this connection's.
    static constexpr std::uint32_t kPrimaryOwner = 1;

    // The window takes the name from the service, which lets it go and waits in the
    // bus's queue to have it back; nobody takes it from a window.
    void TakeName(NameHolder holder) {
        // A window asks with 2 | 4 = 6: replace the owner if it allows that, and do not queue
        // otherwise. The service asks with 1: it may be replaced, and since it does not refuse the
        // queue, the bus then keeps it waiting for the name.
        const std::uint32_t flags = holder == NameHolder::Window ? kReplaceExisting | kDoNotQueue : kAllowReplacement;
        std::uint32_t reply = 0;
        daemon_->callMethod("RequestName")
            .onInterface("org.freedesktop.DBus")
            .withArguments(std::string(bus::kServiceName), flags)
            .storeResultsTo(reply);
        if (reply != kPrimaryOwner) {
            // A service that found the name taken has been queued by its request. Releasing takes
            // it out of the queue; without that the bus could hand it the name after it had given
            // up. A window asked not to be queued and has nothing to release.
            if (holder == NameHolder::Service) {
                daemon_->callMethod("ReleaseName").onInterface("org.freedesktop.DBus").withArguments(std::string(bus::kServiceName));
            }
            throw sdbus::Error("org.freedesktop.DBus.Error.AddressInUse",
                               std::string("another program owns ") + bus::kServiceName + " on the session bus");
        }
        // The name the bus gave this connection, by which OnNameMoved recognises itself. It is
        // written before the thread starts and only read afterwards.
        unique_ = connection_->getUniqueName();
    }

    // `was` and `owner` are unique names, either of them empty when there is none. Moves between
    // two other programs match neither case and are passed over.
    void OnNameMoved(const std::string& was, const std::string& owner) {
        if (!nameEvents_) {
            return;
        }
        if (was == unique_ && owner != unique_) {
            nameEvents_(NameEvent::Lost);
        } else if (owner == unique_ && was != unique_) {
            nameEvents_(NameEvent::Regained);
        }
    }

    // One round handles all that came from the bus, then runs the posted tasks, then sleeps until
    // the bus or a post has something new.
    void Run() {
        while (!stopping_) {
            try {
                // Drained until nothing is left: messages already read into the library's queue no
                // longer make the descriptor readable, so polling with some left over could sleep
                // on them.
                while (connection_->processPendingRequest()) {
                }
            } catch (const sdbus::Error&) {
                Disconnected();
                return;
            }
            RunTasks();
            // Checked again, since the stop is itself one of the tasks just run; polling now could
            // wait with nobody left to wake it.
            if (stopping_) {
                break;
            }
            // Asked for anew each round and after the tasks, because what they sent may still wait
            // to be written, which changes the events and the time-out to poll for.
            const sdbus::IConnection::PollData data = connection_->getEventLoopPollData();
            pollfd fds[2] = {{data.fd, data.events, 0}, {wake_, POLLIN, 0}};
            ::poll(fds, 2, data.getPollTimeout());
            // The bus went away (its daemon ended): nothing more comes or goes.
            if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
                Disconnected();
                return;
            }
            if (fds[1].revents & POLLIN) {
                // One read sets the count back to zero, however many posts it stands for; RunTasks
                // takes them all. Reading before the tasks are taken means that a later post wakes
                // the next poll again.
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
            }
        }
    }

    // Takes the place of Run's loop for the rest of this object's life: the connection is polled
    // no more, but the thread stays until the destructor's task stops it.
    void Disconnected() {
        // Tasks still run, so that those waiting on them are not left hanging.
        while (!stopping_) {
            RunTasks();
            if (nameEvents_ && !told_) {
                // The loop comes past here at every post, but the owner is to hear of the lost bus
                // once.
                told_ = true;
                nameEvents_(NameEvent::Disconnected);
            }
            if (stopping_) {
                break;
            }
            pollfd wake{wake_, POLLIN, 0};
            ::poll(&wake, 1, -1);
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
    }

    void RunTasks() {
        // The queue is emptied in one swap and run with the mutex free, so a task may post in its
        // turn without a deadlock. What it posts runs in a later round, and tasks run in the order
        // they were posted.
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (const auto& task : tasks) {
            task();
        }
    }

    // Hands the request to the owner; its answer comes back to this thread, where
    // `send` replies with it.
    // The flag that tells the caller of the call in hand has left the bus.
    std::shared_ptr<const std::atomic<bool>> CallerWatch() {
        // The message is there only while the bus's thread is inside the call's method, so this
        // has to be asked for there and not from a posted task.
        const sdbus::Message* call = getObject().getCurrentlyProcessedMessage();
        const std::string sender = call != nullptr ? call->getSender() : std::string();
        if (sender.empty()) {
            return nullptr;
        }
        // Calls of one caller share one flag. The map holds it weakly and the requests hold it
        // strongly, so it lives just as long as some request of that caller does.
        std::shared_ptr<std::atomic<bool>> gone = callers_[sender].lock();
        if (!gone) {
            gone = std::make_shared<std::atomic<bool>>(false);
            callers_[sender] = gone;
        }
        // Callers whose calls have all ended need no watch.
        if (callers_.size() > kWatchedCallers) {
            std::erase_if(callers_, [](const auto& entry) { return entry.second.expired(); });
        }
        return gone;
    }

    // The common path of a call with one reply. `send` runs on the bus's thread for an answer that
    // is done; any other status is returned as an error before it is reached.
    template <typename Result, typename Send>
    void Ask(ClientRequest request, Result&& result, Send send) {
        request.callerGone = CallerWatch();
        // The result can be moved but not copied, while a std::function must be copyable, so the
        // callbacks share it through a pointer.
        auto pending = std::make_shared<std::decay_t<Result>>(std::move(result));
        // The handler may answer from any thread, hence the post. The callback keeps `this`, so
        // the answer has to come while the loop is alive.
        handler_(std::move(request), [this, pending, send](ClientAnswer answer) {
            Post([pending, send, answer = std::move(answer)] {
                if (answer.status != kClientDone) {
                    // A pairing that ran out of time has an error name of its own, chosen by the
                    // flag rather than by the status.
                    pending->returnError(sdbus::Error(answer.notPaired ? bus::kNotPairedError : bus::ErrorFor(answer.status),
                                                      answer.error));
                    return;
                }
                send(*pending, answer);
            });
        });
    }

    // A write's answer: what changed and the note, and for a write that replaces the
    // settings, the name they were kept under.
    template <bool kReplacing, typename Result>
    void AskWrite(ClientRequest request, Result&& result) {
        Ask(std::move(request), std::move(result), [](auto& pending, const ClientAnswer& answer) {
            // Two statuses count for a write: Ask has already checked the request's own, and this
            // is that of the writing itself, with its own error text.
            if (answer.write.status != kClientDone) {
                pending.returnError(sdbus::Error(bus::ErrorFor(answer.write.status), answer.write.error));
                return;
            }
            // Decided at compile time, because the two kinds of result take a different number of
            // values and only the matching call would compile.
            if constexpr (kReplacing) {
                pending.returnResults(ToChanges(answer.write), answer.write.note, answer.kept);
            } else {
                pending.returnResults(ToChanges(answer.write), answer.write.note);
            }
        });
    }

    // Another user's program has no say in this user's mouse, on a bus that lets it call.
    static bool FromOtherUser(const sdbus::Message* call) {
        try {
            // No message to ask counts as another user, so the check refuses where it cannot tell.
            return call == nullptr || call->getCredsUid() != ::getuid();
        } catch (const sdbus::Error&) {
            return true;  // a caller whose user cannot be told is not the mouse's user
        }
    }
    // Throwing ends the method before a request is made, and the library sends the error to the
    // caller. `what` begins the sentence: "the status is told" becomes "the status is told only
    // for the mouse's user".
    void CheckCaller(const char* what) {
        if (FromOtherUser(getObject().getCurrentlyProcessedMessage())) {
            throw sdbus::Error(bus::ErrorFor(kClientUsage), std::string(what) + " only for the mouse's user");
        }
    }

    void FocusChanged(const std::string& application, const int32_t& pid) override {
        CheckCaller("the focus is taken");
        ClientRequest request{ClientRequest::Kind::Focus};
        request.text = application.substr(0, kLongestApplicationId);
        // The bus carries the pid signed. A negative one is passed on as 0, since converted as it
        // is, -1 would become 4294967295.
        request.executable = ExecutableOfProcess(pid > 0 ? static_cast<std::uint32_t>(pid) : 0);
        // Nobody waits for the outcome of a focus change, so the answer is dropped and no caller's
        // flag is set.
        handler_(std::move(request), [](ClientAnswer) {});
    }

    void GetStatus(sdbus::Result<Pairs>&& result) override {
        CheckCaller("the status is told");
        Ask({ClientRequest::Kind::Status}, std::move(result),
            [](auto& pending, const ClientAnswer& answer) { pending.returnResults(ToPairs(answer.lines)); });
    }
    void GetSettings(sdbus::Result<Pairs>&& result, std::vector<std::string> keys) override {
        CheckCaller("the settings are told");
        ClientRequest request{ClientRequest::Kind::Get};
        request.keys = std::move(keys);
        Ask(std::move(request), std::move(result),
            [](auto& pending, const ClientAnswer& answer) { pending.returnResults(ToPairs(answer.lines)); });
    }
    // Takes the changes as text and in the order sent, a name given twice included; SetValues is
    // the same write with typed values.
    void SetSettings(sdbus::Result<Changes, std::string>&& result, Pairs changes) override {
        CheckCaller("the settings are changed");
        ClientRequest request{ClientRequest::Kind::Set};
        for (const auto& change : changes) {
            request.changes.emplace_back(change.get<0>(), change.get<1>());
        }
        AskWrite<false>(std::move(request), std::move(result));
    }
    void GetValues(sdbus::Result<Values>&& result, std::vector<std::string> keys) override {
        CheckCaller("the settings are told");
        ClientRequest request{ClientRequest::Kind::Get};
        request.keys = std::move(keys);
        Ask(std::move(request), std::move(result), [](auto& pending, const ClientAnswer& answer) {
            Values values;
            for (const auto& [name, value] : answer.lines) {
                // Should a name come twice, the first line counts, as emplace leaves an existing
                // entry alone.
                values.emplace(name, Typed(name, value));
            }
            pending.returnResults(values);
        });
    }
    void SetValues(sdbus::Result<Values, Values, std::string>&& result, Values values) override {
        CheckCaller("the settings are changed");
        ClientRequest request{ClientRequest::Kind::Set};
        for (const auto& [name, value] : values) {
            std::string wrong;
            std::string worded = Worded(name, value, wrong);
            // All values are worded before the request is handed over, so one of the wrong type
            // refuses the whole call and nothing is written.
            if (!wrong.empty()) {
                throw sdbus::Error(bus::ErrorFor(kClientUsage), wrong);
            }
            request.changes.emplace_back(name, std::move(worded));
        }
        Ask(std::move(request), std::move(result), [](auto& pending, const ClientAnswer& answer) {
            if (answer.write.status != kClientDone) {
                pending.returnError(sdbus::Error(bus::ErrorFor(answer.write.status), answer.write.error));
                return;
            }
            // Two maps with the same keys: what each changed setting is now and what it was, both
            // in their natural types.
            Values now;
            Values was;
            for (const KeyChange& change : answer.write.changed) {
                now.emplace(change.key, Typed(change.key, change.now));
                was.emplace(change.key, Typed(change.key, change.was));
            }
            pending.returnResults(now, was, answer.write.note);
        });
    }
    void Export(sdbus::Result<std::string>&& result) override {
        CheckCaller("the settings are told");
        Ask({ClientRequest::Kind::Export}, std::move(result),
            [](auto& pending, const ClientAnswer& answer) { pending.returnResults(answer.text); });
    }
    void Import(sdbus::Result<Changes, std::string, std::string>&& result, std::string backup) override {
        CheckCaller("the settings are changed");
        ClientRequest request{ClientRequest::Kind::Import};
        request.text = std::move(backup);
        AskWrite<true>(std::move(request), std::move(result));
    }
    void FactoryReset(sdbus::Result<std::string>&& result) override {
        CheckCaller("the mouse is reset");
        Ask({ClientRequest::Kind::Reset}, std::move(result),
            [](auto& pending, const ClientAnswer& answer) { pending.returnResults(answer.kept); });
    }
    void Pair(sdbus::Result<uint32_t>&& result, uint32_t seconds) override {
        CheckCaller("the dongle pairs");
        // Both ends are allowed. Checked before a number is given out, so a refused call uses none
        // up.
        if (seconds < 1 || seconds > kLongestPairSeconds) {
            throw sdbus::Error(bus::ErrorFor(kClientUsage), "a pairing waits 1 to " +
                                                                std::to_string(kLongestPairSeconds) + " seconds");
        }
        ClientRequest request{ClientRequest::Kind::Pair};
        request.seconds = seconds;
        // Set here because this call does not go through Ask, which would do it for the others.
        request.callerGone = CallerWatch();
        // Answered as soon as the dongle is in pairing mode; the wait's end is a signal,
        // to every client, so that none waits on a call past its own time-out.
        auto pending = std::make_shared<sdbus::Result<uint32_t>>(std::move(result));
        auto started = std::make_shared<bool>(false);  // on the bus's thread only
        // The number the end of this call's wait is told with: a client tells its own end
        // from that of a pairing before its call.
        const std::uint32_t pairing = ++pairings_;
        // Posted tasks run in order, so when the start is reported before the answer, *started is
        // true by the time the answer's task looks at it. The first call after the start of the
        // program is answered with 1.
        request.pairingStarted = [this, pending, started, pairing] {
            Post([pending, started, pairing] {
                *started = true;
                pending->returnResults(pairing);
            });
        };
        handler_(std::move(request), [this, pending, started, pairing](ClientAnswer answer) {
            Post([this, pending, started, pairing, answer = std::move(answer)] {
                const std::string error = answer.status == kClientDone ? std::string()
                                          : answer.notPaired          ? std::string(bus::kNotPairedError)
                                                                      : bus::ErrorFor(answer.status);
                // A request that ends before pairing mode was reached has not been answered yet,
                // so its outcome is the reply. Once the reply has gone out a second one is not
                // possible, and the outcome goes out as a signal instead.
                if (!*started) {
                    if (error.empty()) {
                        pending->returnResults(pairing);
                    } else {
                        pending->returnError(sdbus::Error(error, answer.error));
                    }
                    return;
                }
                // An empty error name tells of success; the message is then left empty too.
                emitPairingEnded(pairing, error, answer.status == kClientDone ? std::string() : answer.error);
            });
        });
    }
    void ListConfigurations(sdbus::Result<std::vector<std::string>, Pairs>&& result) override {
        CheckCaller("the configurations are listed");
        Ask({ClientRequest::Kind::ListConfigurations}, std::move(result), [](auto& pending, const ClientAnswer& answer) {
            std::vector<std::string> names;
            TextLines damaged;
            for (const auto& [name, wrong] : answer.lines) {
                // The second text of a line says what is wrong with that configuration; an empty
                // one means it can be listed as usable. Damaged ones go back apart, with their
                // reason.
                if (wrong.empty()) {
                    names.push_back(name);
                } else {
                    damaged.emplace_back(name, wrong);
                }
            }
            pending.returnResults(names, ToPairs(damaged));
        });
    }
    void SaveConfiguration(sdbus::Result<bool>&& result, std::string name) override {
        CheckCaller("configurations are saved");
        ClientRequest request{ClientRequest::Kind::SaveConfiguration};
        request.text = std::move(name);
        // The reply says whether a configuration of that name was replaced.
        Ask(std::move(request), std::move(result),
            [](auto& pending, const ClientAnswer& answer) { pending.returnResults(answer.replaced); });
    }
    void LoadConfiguration(sdbus::Result<Changes, std::string, std::string>&& result, std::string name) override {
        CheckCaller("configurations are loaded");
        ClientRequest request{ClientRequest::Kind::LoadConfiguration};
        request.text = std::move(name);
        AskWrite<true>(std::move(request), std::move(result));
    }
    void DeleteConfiguration(sdbus::Result<>&& result, std::string name) override {
        CheckCaller("configurations are deleted");
        ClientRequest request{ClientRequest::Kind::DeleteConfiguration};
        request.text = std::move(name);
        Ask(std::move(request), std::move(result), [](auto& pending, const ClientAnswer&) { pending.returnResults(); });
    }

    // The properties are what PropertiesChanged announces to every listener the bus
    // lets hear it; they are read (also to build that signal) without a caller to check.
    std::string Connection() override { return shown_.connection; }
    bool MouseAnswers() override { return shown_.mouseAnswers; }
    int32_t BatteryLevel() override { return shown_.batteryLevel; }
    bool Charging() override { return shown_.charging; }
    std::string MouseFirmware() override { return shown_.mouseFirmware; }
    std::string DongleFirmware() override { return shown_.dongleFirmware; }
    bool Busy() override { return shown_.busy; }
    bool Pairing() override { return shown_.pairing; }
    std::vector<std::string> Configurations() override { return shown_.configurations; }
    // The rules are kept as plain pairs and turned into the bus's structs at each read, so Publish
    // can compare them without the library's types.
    Pairs Rules() override {
        Pairs rules;
        for (const auto& [application, configuration] : shown_.rules) {
            rules.emplace_back(application, configuration);
        }
        return rules;
    }
    std::string DefaultConfiguration() override { return shown_.defaultConfiguration; }
    bool SwitchingPaused() override { return shown_.switchingPaused; }

    void RunWindowFlow(sdbus::Result<uint32_t>&& result, std::vector<uint8_t> flow) override {
        CheckCaller("the window's flows run");
        // A flow of exactly 4096 bytes still passes. Refused before a number is given out or
        // anything reaches the handler.
        if (flow.size() > kLongestWindowFlow) {
            throw sdbus::Error(bus::ErrorFor(kClientUsage), "a window's flow is far shorter");
        }
        ClientRequest request{ClientRequest::Kind::WindowFlow};
        request.bytes = std::move(flow);
        request.callerGone = CallerWatch();
        // Counts on past the largest uint32: after 4294967295 comes 0, which is skipped, and the
        // flow gets 1.
        std::uint32_t number = ++flows_;
        if (number == 0) {
            number = ++flows_;  // 0 stands for the owner's own
        }
        // Answered at once: the outcome is a signal, however long the flow takes.
        result.returnResults(number);
        handler_(std::move(request), [this, number](ClientAnswer answer) {
            Post([this, number, outcome = std::move(answer.bytes)] { emitWindowFlowEnded(number, outcome); });
        });
    }
    void PauseSwitching(sdbus::Result<>&& result, bool paused) override {
        CheckCaller("switching is paused");
        ClientRequest request{ClientRequest::Kind::PauseSwitching};
        request.hold = paused;
        Ask(std::move(request), std::move(result), [](auto& pending, const ClientAnswer&) { pending.returnResults(); });
    }
    void HoldSwitching(const bool& hold) override {
        CheckCaller("switching is held");
        const sdbus::Message* call = getObject().getCurrentlyProcessedMessage();
        ClientRequest request{ClientRequest::Kind::HoldSwitching};
        // The holder is known by its unique name, the same one NameOwnerChanged gives when it
        // leaves; that is how a hold is released for a window that ends without doing so itself.
        request.text = call != nullptr ? call->getSender() : std::string();
        request.hold = hold;
        // A set, so holding twice is one hold, and one release ends it. The request goes to the
        // handler in either case.
        if (hold) {
            holders_.insert(request.text);
        } else {
            holders_.erase(request.text);
        }
        handler_(std::move(request), [](ClientAnswer) {});
    }

public:
    // From any thread: tells every client the outcome of a flow the owner ran itself, under the
    // number 0 that RunWindowFlow gives to no call.
    void Announce(std::vector<std::uint8_t> outcome) {
        Post([this, outcome = std::move(outcome)] { emitWindowFlowEnded(0, outcome); });
    }

private:
    static constexpr std::size_t kLongestWindowFlow = 4096;
    // On the bus's thread only: the callers that hold switching back.
    std::set<std::string> holders_;
    std::uint32_t flows_ = 0;

    // Not a limit on callers: past this many entries CallerWatch clears out those whose requests
    // have ended.
    static constexpr std::size_t kWatchedCallers = 256;
    // Declared before daemon_, so it is destroyed after the proxy that uses it.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> daemon_;
    // On the bus's thread only: by unique name, the flag of each caller with calls open.
    std::map<std::string, std::weak_ptr<std::atomic<bool>>> callers_;
    ClientRequestHandler handler_;
    std::function<void(NameEvent)> nameEvents_;
    SimulationHandler simulation_;
    std::string unique_;
    bool told_ = false;
    // Written by any thread that posts, read by the bus's thread alone.
    int wake_;
    // Guards tasks_ and nothing else.
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    // On the bus's thread only.
    BusProperties shown_;
    std::uint32_t pairings_ = 0;
    // Set by the destructor's task and read on the same thread, so it needs no atomic.
    bool stopping_ = false;
    std::thread thread_;
};

BusService::BusService(ClientRequestHandler handler, const std::string& address, NameHolder holder,
                       std::function<void(NameEvent)> nameEvents, SimulationHandler simulation) {
    // An error from the bus, be it no connection or a name that is taken, leaves loop_ null and
    // its message in problem_. The constructor does not throw it on, so the caller has to ask
    // Serving.
    try {
        std::unique_ptr<sdbus::IConnection> connection =
            address.empty() ? sdbus::createSessionBusConnection() : sdbus::createSessionBusConnectionWithAddress(address);
        loop_ = std::make_unique<Loop>(std::move(connection), std::move(handler), holder, std::move(nameEvents),
                                       std::move(simulation));
    } catch (const sdbus::Error& error) {
        problem_ = error.getMessage();
    }
}

// Defined here, where Loop is a complete type, as destroying the pointer needs. It stops and joins
// the bus's thread.
BusService::~BusService() = default;

// Tells whether the start succeeded. It stays true when the bus goes away later; that is told
// through the name events.
bool BusService::Serving() const {
    return loop_ != nullptr;
}

const std::string& BusService::Problem() const {
    return problem_;
}

// Does nothing when the start failed, so the owner can publish without asking first.
void BusService::Publish(const BusProperties& properties) {
    if (loop_) {
        loop_->Publish(properties);
    }
}

void BusService::Announce(std::vector<std::uint8_t> outcome) {
    if (loop_) {
        loop_->Announce(std::move(outcome));
    }
}

NameFreedWatch::NameFreedWatch(std::function<void()> freed, const std::string& address) {
    try {
        std::unique_ptr<sdbus::IConnection> connection =
            address.empty() ? sdbus::createSessionBusConnection() : sdbus::createSessionBusConnectionWithAddress(address);
        // The proxy owns its connection and reads it on a thread of its own.
        daemon_ = sdbus::createProxy(std::move(connection), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        // Tells of changes from now on: a name that was already free when the watch began is not
        // reported.
        daemon_->uponSignal("NameOwnerChanged").onInterface("org.freedesktop.DBus").call(
            [freed = std::move(freed)](const std::string& name, const std::string&, const std::string& owner) {
                // A name passed straight to another owner has a new one and is not free. So when a
                // window leaves and the service waits in the queue, `freed` is not called. It is
                // called on the proxy's thread, not on the one that made the watch.
                if (name == bus::kServiceName && owner.empty()) {
                    freed();
                }
            });
        daemon_->finishRegistration();
    } catch (const sdbus::Error&) {
        // Without a bus the watch stays silent: it is made without an error and `freed` is not
        // called.
        daemon_.reset();
    }
}

NameFreedWatch::~NameFreedWatch() = default;

}  // namespace kestrova
