/*
 * Plays two USB devices, a wired mouse and its dongle, to code written against the HID transport.
 * Opening a path gives a connection that shares the simulator's state under one mutex. A feature
 * send runs the command at once and leaves the answer in the device's slot, where feature reads
 * find it; input reports go instead to a queue in each matching connection. Injected faults wait
 * in the slots, or in one armed fault shared by both devices, and are used up as transfers pass.
 * Hotplug events are delivered with the mutex released, directly or through Dispatch.
 */
#include "device/sim/simulated_hid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

#include "device/protocol/command_table.h"
#include "device/link/transport.h"

namespace kestrova::sim {

namespace {
// Bounds the queue of a connection nobody reads: with 64 waiting, Offer drops the newcomer and
// keeps the older ones.
constexpr std::size_t kMostWaitingReports = 64;
constexpr std::uint8_t kInputReportId = 0x01;
constexpr std::uint8_t kCableReportRate = 0x08;

std::array<std::uint8_t, 8> Report(std::uint8_t kind, std::uint8_t value) {
    return {kInputReportId, kind, value, 0, 0, 0, 0, 0};
}
}  // namespace

// One open handle on one interface. Its changing fields are guarded by the simulator's mutex, not
// by one of its own. The generation ties it to the plugging during which it was opened, so after a
// replug it stays dead and a new one has to be opened. The simulator has to outlive it, since the
// destructor uses it.
class SimulatedConnection final : public HidConnection {
public:
    // Called with the simulator's mutex held.
    SimulatedConnection(SimulatedHid& sim, Device device, bool commands, bool input, bool motion, unsigned generation)
        : sim_(sim), device_(device), commands_(commands), input_(input), motion_(motion), generation_(generation) {
        sim_.connections_.push_back(this);
    }

    // Takes the mutex, so a connection must not be destroyed by code that holds it. Leaving the
    // list keeps Send from offering reports to a destroyed object.
    ~SimulatedConnection() override {
        std::lock_guard lock(sim_.mutex_);
        --sim_.Slot(device_).openConnections;
        std::erase(sim_.connections_, this);
    }

    // In a read now, on this device's vendor input (or its mouse input).
    bool ReadingNow(Device device, bool vendorInput) const {
        return reading_ && device == device_ && (vendorInput ? input_ : motion_);
    }
    // Never read, or every report sent to it passed on: nothing queued, and no report taken
    // by a read since its reader last came back for the next.
    bool Collected() const { return !everRead_ || (queue_.empty() && !holding_); }

    // The flag stays set until a read takes it, so a cancel that comes between two reads ends the
    // next one at once. Everyone is woken because all connections share one condition.
    void CancelRead() override {
        {
            std::lock_guard lock(sim_.mutex_);
            cancelled_ = true;
        }
        sim_.inputArrived_.notify_all();
    }

    // Takes a report of the collection this handle reads; the caller holds the mutex.
    void Offer(Device device, bool vendorInput, const std::vector<std::uint8_t>& report) {
        if (device == device_ && (vendorInput ? input_ : motion_) && queue_.size() < kMostWaitingReports) {
            queue_.push_back(report);
        }
    }

    // The order of the checks decides what a failing send leaves behind. One to a device that is
    // gone leaves no trace; after that the frame is recorded and counted whatever the outcome. An
    // injected failure returns before FaultStrikes, so that transfer does not use up an armed
    // fault's skip.
    HidTransfer SendFeature(const std::uint8_t* report, std::size_t length) override {
        std::lock_guard lock(sim_.mutex_);
        SimulatedHid::DeviceSlot& slot = sim_.Slot(device_);
        int error = 0;
        if (!Alive(slot, error)) {
            return HidTransfer::Failure(error);
        }
        slot.frames.emplace_back(report, report + length);
        ++sim_.sendsSoFar_;
        if (sim_.TakeInjectedFailure(slot, Transfer::Send, error)) {
            return HidTransfer::Failure(error);
        }
        // FaultStrikes clears armedFault_ when it strikes, so the kind is copied first;
        // armedValue_ is left in place.
        const SimulatedHid::Fault armed = sim_.armedFault_;
        if (sim_.FaultStrikes(true)) {
            switch (armed) {
                case SimulatedHid::Fault::Fail: return HidTransfer::Failure(sim_.armedValue_);
                // Reject and UnplugDuring only set the slot's flag, which the checks below act on
                // within this same send. If a wrong handle or length stops it first, the flag
                // waits for the next good send.
                case SimulatedHid::Fault::Reject: slot.rejectNext = sim_.armedValue_; break;
                case SimulatedHid::Fault::UnplugDuring: slot.unplugAfterNextSend = true; break;
                default: break;
            }
        }
        if (!commands_ || length != kFeatureFrameLength) {
            return HidTransfer::Failure(EPIPE);
        }
        // The send itself succeeds and the command is not run; the read that follows finds the
        // device gone and fails with ENODEV.
        if (slot.unplugAfterNextSend) {
            slot.unplugAfterNextSend = false;
            sim_.PullOut(slot);
            return HidTransfer::Success(static_cast<int>(length));
        }
        if (slot.rejectNext >= 0) {
            // -1 marks no refusal, so 0 can serve as a status. The refusal takes the length and
            // report id that fit the command, and leaves the state of mouse and dongle alone.
            const auto status = static_cast<std::uint8_t>(std::exchange(slot.rejectNext, -1));
            slot.pendingAnswer.assign(report[1] == opcode::kReadConfigBlock ? kLongAnswerLength : kShortAnswerLength, 0);
            slot.pendingAnswer[0] = report[1] == opcode::kReadConfigBlock ? kConfigReportId : kCommandReportId;
            slot.pendingAnswer[1] = status;
            return HidTransfer::Success(static_cast<int>(length));
        }
        if (device_ == Device::Mouse) {
            slot.pendingAnswer = MouseExecute(sim_.mouse_, report);
        } else {
            slot.pendingAnswer = DongleExecute(sim_.dongle_, sim_.mouse_, report);
            // After a wake-up wakeUpBusyReads is 3. The dongle's own commands leave it, and the
            // first command for the mouse adds it to busyPolls: three reads say busy and the
            // fourth brings the answer.
            if (!IsDongleOwnCommand(report) && sim_.dongle_.wakeUpBusyReads > 0) {
                slot.busyPolls += std::exchange(sim_.dongle_.wakeUpBusyReads, 0);
            }
        }
        // A changed report rate is reported: the rate kept for wireless through the
        // dongle, and the cable's own 1000 Hz on the cable.
        if (report[1] == opcode::kWriteAdvancedSettings && slot.pendingAnswer.size() > 1 &&
            slot.pendingAnswer[1] == status::kDone) {
            const std::uint8_t rate = device_ == Device::Mouse ? kCableReportRate : sim_.mouse_.block[kPollingRateAt];
            const auto rateReport = Report(input_report::kReportRate, rate);
            sim_.Send(device_, true, {rateReport.begin(), rateReport.end()});
        }
        return HidTransfer::Success(static_cast<int>(length));
    }

    // The pending answer is copied, not taken, so repeated reads see it until a command replaces
    // it or Plug clears it. Success carries the number of bytes copied, which may be less than
    // asked.
    HidTransfer GetFeature(std::uint8_t* report, std::size_t length) override {
        std::lock_guard lock(sim_.mutex_);
        SimulatedHid::DeviceSlot& slot = sim_.Slot(device_);
        int error = 0;
        if (!Alive(slot, error) || sim_.TakeInjectedFailure(slot, Transfer::Read, error)) {
            return HidTransfer::Failure(error);
        }
        const SimulatedHid::Fault armed = sim_.armedFault_;
        if (sim_.FaultStrikes(false)) {
            switch (armed) {
                case SimulatedHid::Fault::Fail: return HidTransfer::Failure(sim_.armedValue_);
                case SimulatedHid::Fault::Busy: slot.busyPolls = 3; break;
                case SimulatedHid::Fault::Short: slot.cutNextAnswer = sim_.armedValue_; break;
                default: break;
            }
        }
        if (!commands_ || length < 2) {
            return HidTransfer::Failure(!commands_ ? EPIPE : EINVAL);
        }
        std::vector<std::uint8_t> answer;
        // A raw answer goes out as queued: it neither shows busy nor uses up a busy poll, though a
        // cut still applies.
        if (!slot.rawAnswers.empty()) {
            answer = std::move(slot.rawAnswers.front());
            slot.rawAnswers.pop_front();
        } else {
            answer = slot.pendingAnswer;
            // No command has been answered since plugging; the zeroed report echoes the report id
            // the caller put in its buffer.
            if (answer.empty()) {
                answer.assign(kShortAnswerLength, 0);
                answer[0] = report[0];
            }
            // Busy is written into the copy, so the true answer is still there once the polls run
            // out.
            if (slot.busyPolls > 0) {
                --slot.busyPolls;
                answer[1] = status::kBusy;
            }
        }
        std::size_t count = std::min(length, answer.size());
        // A cut only shortens: 10 turns a 64-byte answer into 10 bytes, 100 changes nothing there.
        // -1 means none, and 0 gives a success with no bytes.
        if (slot.cutNextAnswer >= 0) {
            count = std::min(count, static_cast<std::size_t>(std::exchange(slot.cutNextAnswer, -1)));
        }
        std::copy_n(answer.begin(), count, report);
        return HidTransfer::Success(static_cast<int>(count));
    }

    HidTransfer ReadInput(std::uint8_t* report, std::size_t length, int timeoutMs) override {
        std::unique_lock lock(sim_.mutex_);
        SimulatedHid::DeviceSlot& slot = sim_.Slot(device_);
        int error = 0;
        if (!input_ && !motion_) {
            return HidTransfer::Failure(EINVAL);
        }
        ++sim_.waitingReaders_;
        reading_ = true;
        everRead_ = true;
        // Coming back to read shows that the last report has been dealt with, which is what
        // Collected asks.
        holding_ = false;
        const auto ready = [&] { return !queue_.empty() || !Alive(slot, error) || cancelled_; };
        if (timeoutMs < 0) {
            sim_.inputArrived_.wait(lock, ready);  // until something comes or the read is cancelled
        } else if (TestClock* clock = sim_.readClock_; clock != nullptr) {
            // On the test clock the state is checked before the sleep and again after it; the
            // condition variable is not waited on.
            if (!ready()) {
                lock.unlock();  // whoever the clock's move wakes may call in
                clock->Sleep(static_cast<unsigned>(timeoutMs));
                lock.lock();
            }
        } else {
            sim_.inputArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        reading_ = false;
        --sim_.waitingReaders_;
        // A cancel beats both a lost device and a waiting report; the report stays queued for the
        // next read. Clearing the flag makes one cancel end one read.
        if (std::exchange(cancelled_, false)) {
            return HidTransfer::Success(0);
        }
        // Tested before the queue, so reports left from before the device went away are not
        // delivered.
        if (!Alive(slot, error)) {
            return HidTransfer::Failure(EIO);
        }
        if (queue_.empty()) {
            return HidTransfer::Success(0);
        }
        const std::vector<std::uint8_t> next = std::move(queue_.front());
        queue_.pop_front();
        holding_ = true;
        const std::size_t count = std::min(length, next.size());
        std::copy_n(next.begin(), count, report);
        return HidTransfer::Success(static_cast<int>(count));
    }

private:
    bool Alive(const SimulatedHid::DeviceSlot& slot, int& error) const {
        if (!slot.plugged || slot.generation != generation_) {
            error = ENODEV;
            return false;
        }
        return true;
    }

    SimulatedHid& sim_;
    Device device_;
    bool commands_;  // the node carries the command collection's feature reports
    bool input_;     // the node carries the vendor input reports
    bool motion_;    // the node carries the mouse's own input
    unsigned generation_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool cancelled_ = false;
    bool reading_ = false;
    bool everRead_ = false;
    bool holding_ = false;  // returned a report and not back in a read since
};

bool SimulatedHid::Interface::Has(std::uint16_t usagePage, std::uint16_t usage) const {
    return std::any_of(collections.begin(), collections.end(), [&](const Collection& collection) {
        return collection.usagePage == usagePage && collection.usage == usage;
    });
}

// Nonblocking, so Dispatch can read the descriptor when nothing is waiting. The counter adds up,
// so several pull-outs before one Dispatch need one read.
SimulatedHid::SimulatedHid() : announceDescriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    mouseSlot_.productId = kMouseProductId;
    dongleSlot_.productId = kDongleProductId;
    BuildInterfaces(InterfaceLayout::Separate);
}

// Builds all interfaces afresh, which drops kernel names given by Plug, open errors and added
// interfaces. The layout therefore has to be chosen before those.
void SimulatedHid::BuildInterfaces(InterfaceLayout layout) {
    constexpr Collection kMouseInput{kMouseUsagePage, kMouseUsage};
    constexpr Collection kVendorInput{kInputUsagePage, kInputUsage};
    constexpr Collection kCommands{kCommandUsagePage, kCommandUsage};
    for (auto [slot, tag] : {std::pair{&mouseSlot_, "4c32"}, std::pair{&dongleSlot_, "4c30"}}) {
        const std::string base = std::string("sim:") + tag + ":";
        // The ordinary mouse interface first, so discovery has to pick the right one.
        if (layout == InterfaceLayout::Separate) {
            slot->interfaces = {{base + "mouse", {kMouseInput}, 0, {}},
                                {base + "input", {kVendorInput}, 0, {}},
                                {base + "command", {kCommands}, 0, {}}};
        } else {
            slot->interfaces = {{base + "mouse", {kMouseInput}, 0, {}},
                                {base + "vendor", {kCommands, kVendorInput}, 0, {}}};
        }
    }
}

void SimulatedHid::SetInterfaceLayout(InterfaceLayout layout) {
    std::lock_guard lock(mutex_);
    BuildInterfaces(layout);
}

void SimulatedHid::PassReadWaitsOn(TestClock* clock) {
    std::lock_guard lock(mutex_);
    readClock_ = clock;
}

SimulatedHid::~SimulatedHid() {
    ::close(announceDescriptor_);
}

// The device goes away inside a transfer, with the mutex held, so the removals are not delivered
// here. They are queued, and the write makes the descriptor readable for whoever then calls
// Dispatch.
void SimulatedHid::PullOut(DeviceSlot& slot) {
    slot.plugged = false;
    for (const Interface& item : slot.interfaces) {
        toAnnounce_.push_back({HotplugEvent::Kind::Removal, item.kernelName});
    }
    inputArrived_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(announceDescriptor_, &one, sizeof one);
}

void SimulatedHid::Dispatch() {
    std::uint64_t count = 0;
    // The counter is cleared before the list is taken. A pull-out in between leaves the descriptor
    // readable and costs an empty round later; the other way round its wake-up could be lost.
    [[maybe_unused]] const ssize_t read = ::read(announceDescriptor_, &count, sizeof count);
    std::vector<HotplugEvent> events;
    {
        std::lock_guard lock(mutex_);
        events.swap(toAnnounce_);
    }
    for (const HotplugEvent& event : events) {
        Deliver(event);
    }
}

// There is one armed fault for the whole simulator: arming another replaces it, and it strikes on
// whichever device sees the counting transfer.
void SimulatedHid::ArmFault(Fault fault, int skip, int value) {
    std::lock_guard lock(mutex_);
    armedFault_ = fault;
    armedSkip_ = skip;
    armedValue_ = value;
}

// The caller holds the mutex. With a skip of 2, two counting transfers pass, then the third
// strikes and disarms the fault. For Fail, sends and reads share the count, so a send and its read
// use up two.
bool SimulatedHid::FaultStrikes(bool send) {
    // Sends count for refusals and pull-outs, reads for busy and short answers, both
    // for failures.
    const bool counts = armedFault_ == Fault::Fail ||
                        (send ? armedFault_ == Fault::Reject || armedFault_ == Fault::UnplugDuring
                              : armedFault_ == Fault::Busy || armedFault_ == Fault::Short);
    if (!counts) {
        return false;
    }
    if (armedSkip_ > 0) {
        --armedSkip_;
        return false;
    }
    armedFault_ = Fault::None;
    return true;
}

void SimulatedHid::CutNextAnswer(Device device, int bytes) {
    std::lock_guard lock(mutex_);
    Slot(device).cutNextAnswer = bytes;
}

void SimulatedHid::RejectNextCommand(Device device, std::uint8_t status) {
    std::lock_guard lock(mutex_);
    Slot(device).rejectNext = status;
}

void SimulatedHid::UnplugDuringNextExchange(Device device) {
    std::lock_guard lock(mutex_);
    Slot(device).unplugAfterNextSend = true;
}

// One lock covers all fields, so they belong to the same moment. The link counts only if the
// dongle's reported product id matches the mouse's: 0x4C33 against 0x4C32 makes linked false.
SimulatedHid::Truth SimulatedHid::Now() const {
    std::lock_guard lock(mutex_);
    Truth truth;
    truth.wiredPlugged = mouseSlot_.plugged;
    truth.donglePlugged = dongleSlot_.plugged;
    truth.linked = dongleSlot_.plugged && dongle_.paired && dongle_.mouseAwake &&
                   dongle_.reportedProductId == mouse_.productId;
    truth.batteryLevel = mouse_.batteryLevel;
    truth.mouseFirmware = mouse_.firmwareVersion;
    return truth;
}

// Falls back to the dongle even when nothing is plugged.
Device SimulatedHid::DeviceInUse() const {
    std::lock_guard lock(mutex_);
    return mouseSlot_.plugged ? Device::Mouse : Device::Dongle;
}

SimulatedHid::DeviceSlot& SimulatedHid::Slot(Device device) {
    return device == Device::Mouse ? mouseSlot_ : dongleSlot_;
}

const SimulatedHid::DeviceSlot& SimulatedHid::Slot(Device device) const {
    return device == Device::Mouse ? mouseSlot_ : dongleSlot_;
}

// Only transfers of the asked kind use up the skip and the count. With a skip of 1 and a count of
// 2, the first passes and the next two fail; error is written only on those.
bool SimulatedHid::TakeInjectedFailure(DeviceSlot& slot, Transfer kind, int& error) {
    if (slot.failCount <= 0 || (slot.failKind != Transfer::Any && slot.failKind != kind)) {
        return false;
    }
    if (slot.failSkip > 0) {
        --slot.failSkip;
        return false;
    }
    --slot.failCount;
    error = slot.failError;
    return true;
}

// A product id of 0 matches both devices. There is one entry per collection, so an interface with
// two collections appears twice under the same path.
std::vector<HidInterfaceInfo> SimulatedHid::Enumerate(std::uint16_t vendorId, std::uint16_t productId) {
    std::lock_guard lock(mutex_);
    std::vector<HidInterfaceInfo> entries;
    if (vendorId != kVendorId) {
        return entries;
    }
    for (const DeviceSlot* slot : {&mouseSlot_, &dongleSlot_}) {
        if (!slot->plugged || (productId != 0 && productId != slot->productId)) {
            continue;
        }
        for (const Interface& item : slot->interfaces) {
            for (const Collection& collection : item.collections) {
                entries.push_back({item.path, kVendorId, slot->productId, collection.usagePage, collection.usage});
            }
        }
    }
    return entries;
}

// The path alone decides which interface is meant. An unplugged device gives the same ENOENT as an
// unknown path, and error is written only when null is returned.
std::unique_ptr<HidConnection> SimulatedHid::Open(const HidInterfaceInfo& entry, int& error) {
    std::lock_guard lock(mutex_);
    for (Device device : {Device::Mouse, Device::Dongle}) {
        DeviceSlot& slot = Slot(device);
        for (const Interface& item : slot.interfaces) {
            if (item.path != entry.path) {
                continue;
            }
            if (!slot.plugged) {
                error = ENOENT;
                return nullptr;
            }
            if (item.openError != 0) {
                error = item.openError;
                return nullptr;
            }
            ++slot.openConnections;
            return std::make_unique<SimulatedConnection>(*this, device, item.Has(kCommandUsagePage, kCommandUsage),
                                                         item.Has(kInputUsagePage, kInputUsage),
                                                         item.Has(kMouseUsagePage, kMouseUsage), slot.generation);
        }
    }
    error = ENOENT;
    return nullptr;
}

void SimulatedHid::Plug(Device device) {
    // A removal still to be announced comes before the new arrival.
    Dispatch();
    std::vector<HotplugEvent> events;
    {
        std::lock_guard lock(mutex_);
        DeviceSlot& slot = Slot(device);
        if (slot.plugged) {
            return;
        }
        slot.plugged = true;
        // Handles from before the unplugging carry the old number and stay dead, and the last
        // answer from then is forgotten. Injected faults and queued raw answers are kept.
        ++slot.generation;
        slot.pendingAnswer.clear();
        for (Interface& item : slot.interfaces) {
            char name[32];
            std::snprintf(name, sizeof name, "0003:%04X:%04X.%04X", kVendorId, slot.productId,
                          nextKernelNumber_++);
            item.kernelName = name;
            events.push_back({HotplugEvent::Kind::Arrival, item.kernelName});
        }
    }
    for (const HotplugEvent& event : events) {
        Deliver(event);
    }
}

// Does at once what PullOut leaves to Dispatch. After a pull-out the slot is already unplugged, so
// no second removal is sent.
void SimulatedHid::Unplug(Device device) {
    std::vector<HotplugEvent> events;
    {
        std::lock_guard lock(mutex_);
        DeviceSlot& slot = Slot(device);
        if (!slot.plugged) {
            return;
        }
        slot.plugged = false;
        for (const Interface& item : slot.interfaces) {
            events.push_back({HotplugEvent::Kind::Removal, item.kernelName});
        }
    }
    inputArrived_.notify_all();
    for (const HotplugEvent& event : events) {
        Deliver(event);
    }
}

void SimulatedHid::SetMouseAsleep(bool asleep) {
    std::lock_guard lock(mutex_);
    dongle_.mouseAwake = !asleep;
}

void SimulatedHid::SetPaired(bool paired) {
    std::lock_guard lock(mutex_);
    dongle_.paired = paired;
}

void SimulatedHid::SetReportedProductId(std::uint16_t productId) {
    std::lock_guard lock(mutex_);
    dongle_.reportedProductId = productId;
}

// Only completes a pairing begun by kStartPairing on a plugged dongle; otherwise nothing happens.
// The inner scope releases the mutex, because SendBatteryFromMouse takes it again.
void SimulatedHid::HoldThreeButtons() {
    {
        std::lock_guard lock(mutex_);
        if (!dongleSlot_.plugged || !dongle_.pairingMode) {
            return;
        }
        dongle_.pairingMode = false;
        dongle_.paired = true;
        dongle_.mouseAwake = true;
        // The held buttons reach the computer as the mouse's own input.
        Send(Device::Dongle, false, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    }
    // The newly paired mouse makes itself known.
    SendBatteryFromMouse();
}

// The caller holds the mutex. Connections pick by device and collection; with none open the report
// is lost.
void SimulatedHid::Send(Device device, bool vendorInput, const std::vector<std::uint8_t>& report) {
    for (SimulatedConnection* connection : connections_) {
        connection->Offer(device, vendorInput, report);
    }
    inputArrived_.notify_all();
}

// The cable wins when both are plugged. On false the device is left unset and must not be used.
bool SimulatedHid::ReportPath(Device& device) const {
    if (mouseSlot_.plugged) {
        device = Device::Mouse;
        return true;
    }
    if (dongleSlot_.plugged && dongle_.paired && dongle_.mouseAwake) {
        device = Device::Dongle;
        return true;
    }
    return false;
}

void SimulatedHid::SendFromMouse(const std::array<std::uint8_t, 8>& report) {
    std::lock_guard lock(mutex_);
    Device device;
    if (ReportPath(device)) {
        Send(device, true, {report.begin(), report.end()});
    }
}

void SimulatedHid::SendBatteryFromMouse() {
    std::lock_guard lock(mutex_);
    Device device;
    if (ReportPath(device)) {
        const auto battery = Report(input_report::kBattery, mouse_.batteryLevel);
        Send(device, true, {battery.begin(), battery.end()});
    }
}

void SimulatedHid::SendMouseReport(const std::array<std::uint8_t, 8>& report) {
    SendFromMouse(report);
}

void SimulatedHid::PutMouseToSleep() {
    std::lock_guard lock(mutex_);
    // Taken before the state changes: the loss is reported only if there was a link to lose, so a
    // second call is silent, as is one with the cable plugged.
    const bool linked = dongleSlot_.plugged && dongle_.paired && dongle_.mouseAwake;
    dongle_.mouseAwake = false;
    if (linked && !mouseSlot_.plugged) {
        const auto lost = Report(input_report::kLinkState, input_report::kLinkLostStates[0]);
        Send(Device::Dongle, true, {lost.begin(), lost.end()});
    }
}

void SimulatedHid::MoveMouse() {
    bool woke = false;
    {
        std::lock_guard lock(mutex_);
        // Remembered so that the battery report goes out only for a motion that ended a sleep. The
        // mouse wakes even when no plugged device carries the motion.
        woke = !dongle_.mouseAwake;
        dongle_.mouseAwake = true;
        const std::vector<std::uint8_t> motion = {0x01, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00};
        if (mouseSlot_.plugged) {
            Send(Device::Mouse, false, motion);
        } else if (dongleSlot_.plugged && dongle_.paired) {
            Send(Device::Dongle, false, motion);
        }
    }
    if (woke) {
        SendBatteryFromMouse();
    }
}

void SimulatedHid::WakeMouse() {
    SetMouseAsleep(false);
    SendBatteryFromMouse();
}

void SimulatedHid::ReportBattery(std::uint8_t level) {
    SetBatteryLevel(level);
    SendFromMouse(Report(input_report::kBattery, level));
}

bool SimulatedHid::ReportsCollected() const {
    std::lock_guard lock(mutex_);
    return std::all_of(connections_.begin(), connections_.end(),
                       [](const SimulatedConnection* connection) { return connection->Collected(); });
}

int SimulatedHid::SendsSoFar() const {
    std::lock_guard lock(mutex_);
    return sendsSoFar_;
}

int SimulatedHid::ReadersOf(Device device, bool vendorInput) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(), [&](const SimulatedConnection* connection) {
        return connection->ReadingNow(device, vendorInput);
    }));
}

int SimulatedHid::WaitingReaders() const {
    std::lock_guard lock(mutex_);
    return waitingReaders_;
}

bool SimulatedHid::PairingMode() const {
    std::lock_guard lock(mutex_);
    return dongle_.pairingMode;
}

void SimulatedHid::SetBatteryLevel(std::uint8_t level) {
    std::lock_guard lock(mutex_);
    mouse_.batteryLevel = level;
}

void SimulatedHid::SetMouseFirmware(std::uint16_t version) {
    std::lock_guard lock(mutex_);
    mouse_.firmwareVersion = version;
}

void SimulatedHid::SetDongleFirmware(std::uint16_t version) {
    std::lock_guard lock(mutex_);
    dongle_.firmwareVersion = version;
}

// Replaces the count rather than adding to it; 0 ends a busy spell.
void SimulatedHid::AnswerBusy(Device device, int polls) {
    std::lock_guard lock(mutex_);
    Slot(device).busyPolls = polls;
}

void SimulatedHid::FailTransfers(Device device, int count, int error, Transfer kind, int skip) {
    std::lock_guard lock(mutex_);
    Slot(device).failSkip = skip;
    Slot(device).failCount = count;
    Slot(device).failError = error;
    Slot(device).failKind = kind;
}

// One is used per feature read, in order, ahead of the command's own answer, which stays for
// later.
void SimulatedHid::QueueRawAnswer(Device device, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    Slot(device).rawAnswers.push_back(std::move(bytes));
}

void SimulatedHid::SetCommandInterfaceOpenError(Device device, int error) {
    std::lock_guard lock(mutex_);
    for (Interface& item : Slot(device).interfaces) {
        // Interfaces added by AddUnopenableCommandInterface carry "-held" in their path and keep
        // their own error.
        if (item.Has(kCommandUsagePage, kCommandUsage) && item.path.find("-held") == std::string::npos) {
            item.openError = error;
        }
    }
}

void SimulatedHid::AddUnopenableCommandInterface(Device device, int error) {
    std::lock_guard lock(mutex_);
    DeviceSlot& slot = Slot(device);
    const auto command = std::find_if(slot.interfaces.begin(), slot.interfaces.end(), [](const Interface& item) {
        return item.Has(kCommandUsagePage, kCommandUsage);
    });
    // Inserted in front, so enumeration lists the unopenable interface before the real one. Its
    // kernel name stays empty until the next Plug. BuildInterfaces gives both devices a command
    // interface, so the search finds one.
    slot.interfaces.insert(command,
                           Interface{command->path + "-held", {{kCommandUsagePage, kCommandUsage}}, error, {}});
}

// Goes to the named device whether or not it is plugged or linked, unlike SendMouseReport, which
// follows ReportPath.
void SimulatedHid::QueueInputReport(Device device, const std::array<std::uint8_t, 8>& report) {
    std::lock_guard lock(mutex_);
    Send(device, true, {report.begin(), report.end()});
}

Block SimulatedHid::MouseBlock() const {
    std::lock_guard lock(mutex_);
    return mouse_.block;
}

void SimulatedHid::SetMouseBlock(const Block& block) {
    std::lock_guard lock(mutex_);
    mouse_.block = block;
}

// Hands over the log and empties it, so a call gives the frames since the one before.
std::vector<std::vector<std::uint8_t>> SimulatedHid::TakeFrames(Device device) {
    std::lock_guard lock(mutex_);
    return std::exchange(Slot(device).frames, {});
}

int SimulatedHid::OpenConnections(Device device) const {
    std::lock_guard lock(mutex_);
    return Slot(device).openConnections;
}

std::vector<std::string> ScenarioNames() {
    return {"wired", "dongle", "both", "dongle-asleep", "dongle-unpaired", "foreign", "no-permission", "none"};
}

// Faults and states are set before Plug, because Plug delivers the arrival at once and a listener
// may query the device right then. Scenarios add to the present state and reset nothing. "none"
// does nothing and still returns true; an unknown name returns false.
bool ApplyScenario(SimulatedHid& sim, const std::string& scenario) {
    if (scenario == "wired") {
        sim.Plug(Device::Mouse);
    } else if (scenario == "dongle") {
        sim.Plug(Device::Dongle);
    } else if (scenario == "both") {
        sim.Plug(Device::Mouse);
        sim.Plug(Device::Dongle);
    } else if (scenario == "dongle-asleep") {
        sim.SetMouseAsleep(true);
        sim.Plug(Device::Dongle);
    } else if (scenario == "dongle-unpaired") {
        sim.SetPaired(false);
        sim.Plug(Device::Dongle);
    } else if (scenario == "foreign") {
        sim.SetReportedProductId(0x4C33);
        sim.Plug(Device::Dongle);
    } else if (scenario == "no-permission") {
        sim.SetCommandInterfaceOpenError(Device::Mouse, EACCES);
        sim.Plug(Device::Mouse);
    } else if (scenario != "none") {
        return false;
    }
    return true;
}

}  // namespace kestrova::sim
