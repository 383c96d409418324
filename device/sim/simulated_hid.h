// The simulated mouse and dongle as a HID backend and a hotplug source. Tests and
// --simulate drive it: plug and unplug, sleep and wake, pairing, busy answers,
// failing transfers, odd answers and input reports.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/link/clock.h"
#include "device/link/hid_backend.h"
#include "device/link/hotplug.h"
#include "device/sim/mouse_firmware.h"

namespace kestrova::sim {

enum class Device { Mouse, Dongle };
enum class Transfer { Any, Send, Read };
// How the vendor collections sit on the device's interfaces: the command and input
// collections on two hidraw nodes, or both on one. Either way the ordinary mouse
// collection has a node of its own, listed first.
enum class InterfaceLayout { Separate, Shared };

class SimulatedConnection;

class SimulatedHid final : public HidBackend, public HotplugSource {
public:
    SimulatedHid();
    ~SimulatedHid() override;

    // HotplugSource: removals announced after an exchange come through the descriptor.
    int PollDescriptor() const override { return announceDescriptor_; }
    void Dispatch() override;

    // HidBackend
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& entry, int& error) override;

    // Enumeration lists one entry per collection, as hidapi does; the collections of
    // one node share its path. Set the layout while both devices are unplugged.
    void SetInterfaceLayout(InterfaceLayout layout);
    // On a virtual clock the simulated machine's waits pass at once: a read with a
    // time-out that finds nothing to read moves `clock` by the time-out and returns.
    // Null (the default): such a read waits in real time.
    void PassReadWaitsOn(TestClock* clock);

    // Plugging raises one arrival or removal event per node, named like the kernel's.
    void Plug(Device device);
    void Unplug(Device device);

    // A sleeping mouse answers nothing through the dongle. LinkRecover (or moving it,
    // SetMouseAsleep(false)) wakes it; woken by LinkRecover, it answers its first
    // command busy while it comes up. These set the state only; the events below also
    // send what the mouse sends when it happens.
    void SetMouseAsleep(bool asleep);
    void SetPaired(bool paired);
    void SetReportedProductId(std::uint16_t productId);
    // The "hold the three buttons" action: pairs the mouse while the dongle is in pairing mode.
    void HoldThreeButtons();
    bool PairingMode() const;
    void SetBatteryLevel(std::uint8_t level);
    void SetMouseFirmware(std::uint16_t version);
    void SetDongleFirmware(std::uint16_t version);

    // The next `polls` feature reads of the device answer with status 3.
    void AnswerBusy(Device device, int polls);
    // After `skip` more transfers of the kind (sends, reads, or both) go through, the next
    // `count` fail with `error`.
    void FailTransfers(Device device, int count, int error, Transfer kind = Transfer::Any, int skip = 0);
    // The next feature read of the device returns exactly these bytes (cut to the
    // reader's length), in place of the real answer.
    void QueueRawAnswer(Device device, std::vector<std::uint8_t> bytes);
    // The next answer of the device is cut to this many bytes.
    void CutNextAnswer(Device device, int bytes);
    // The next command to the device is not carried out and answered with this status.
    void RejectNextCommand(Device device, std::uint8_t status);
    // The device is pulled out right after its next command went out, before the
    // answer is read; its removal is announced afterwards, as the kernel's would be.
    void UnplugDuringNextExchange(Device device);
    // One fault at a given transfer, counted over both devices from now on: the command
    // sent `skip` sends later is refused with `value` or pulls its device out; the
    // answer read `skip` reads later says busy through its re-polls or is cut to
    // `value` bytes; the transfer `skip` transfers later fails with the error `value`.
    enum class Fault { None, Fail, Busy, Short, Reject, UnplugDuring };
    void ArmFault(Fault fault, int skip, int value);
    // The device the tool would be talking to: the wired mouse when plugged, else the dongle.
    Device DeviceInUse() const;
    // Makes the device's command interface fail to open with `error` (0: opens again).
    void SetCommandInterfaceOpenError(Device device, int error);
    // An extra command interface listed before the real one that cannot be opened.
    void AddUnopenableCommandInterface(Device device, int error);
    // An input report on the device's vendor input collection. Every open handle of
    // that collection gets its own copy (64 at most waiting), as the kernel does.
    void QueueInputReport(Device device, const std::array<std::uint8_t, 8>& report);

    // Events of the mouse, with the input reports it sends for them, on the cable when
    // it is plugged, else through the dongle while paired and awake:
    // the mouse goes to sleep: the dongle reports the link lost (B1 F0);
    void PutMouseToSleep();
    // it is moved: motion on its mouse collection, and woken, its battery (B4);
    void MoveMouse();
    // it wakes by itself: its battery (B4);
    void WakeMouse();
    // it reports its battery level (B4);
    void ReportBattery(std::uint8_t level);
    // any report, where the mouse's reports go now.
    void SendMouseReport(const std::array<std::uint8_t, 8>& report);

    // What a user would find true of the devices now.
    struct Truth {
        bool wiredPlugged = false;
        bool donglePlugged = false;
        // A mouse of this model answers through the dongle.
        bool linked = false;
        std::uint8_t batteryLevel = 0;
        std::uint16_t mouseFirmware = 0;
    };
    Truth Now() const;

    Block MouseBlock() const;
    void SetMouseBlock(const Block& block);
    // Every request frame sent to the device while plugged, accepted or failed, oldest
    // first; clears the record.
    std::vector<std::vector<std::uint8_t>> TakeFrames(Device device);
    // Open connections to the device right now.
    int OpenConnections(Device device) const;
    // Feature reports sent to either device since the model was made.
    int SendsSoFar() const;
    // Input reads under way now, on any device.
    int WaitingReaders() const;
    // Input reads under way now on the device's vendor input collection (or, with
    // `vendorInput` false, on its mouse input).
    int ReadersOf(Device device, bool vendorInput = true) const;
    // Whether every report sent to a handle that is read has been read, and each reader
    // that read one is back in a read: it has passed the report on. Handles opened and
    // never read are left out, as a reader on the other collection of the same node is.
    bool ReportsCollected() const;

private:
    friend class SimulatedConnection;

    struct Collection {
        std::uint16_t usagePage;
        std::uint16_t usage;
    };
    // One hidraw node: one interface of the device with its top-level collections.
    struct Interface {
        std::string path;
        std::vector<Collection> collections;
        int openError = 0;
        std::string kernelName;
        bool Has(std::uint16_t usagePage, std::uint16_t usage) const;
    };
    struct DeviceSlot {
        std::uint16_t productId = 0;
        bool plugged = false;
        unsigned generation = 0;
        std::vector<Interface> interfaces;
        std::vector<std::uint8_t> pendingAnswer;
        std::deque<std::vector<std::uint8_t>> rawAnswers;
        int busyPolls = 0;
        int cutNextAnswer = -1;
        int rejectNext = -1;
        bool unplugAfterNextSend = false;
        int failCount = 0;
        int failError = 0;
        Transfer failKind = Transfer::Any;
        int failSkip = 0;
        std::vector<std::vector<std::uint8_t>> frames;
        int openConnections = 0;
    };

    void BuildInterfaces(InterfaceLayout layout);
    // Hands a report to every open handle of the device's collection; the caller holds the mutex.
    void Send(Device device, bool vendorInput, const std::vector<std::uint8_t>& report);
    // Where the mouse's reports go now, if anywhere; the caller holds the mutex.
    bool ReportPath(Device& device) const;
    void SendFromMouse(const std::array<std::uint8_t, 8>& report);
    void SendBatteryFromMouse();
    DeviceSlot& Slot(Device device);
    const DeviceSlot& Slot(Device device) const;
    bool TakeInjectedFailure(DeviceSlot& slot, Transfer kind, int& error);

    mutable std::mutex mutex_;
    std::condition_variable inputArrived_;
    TestClock* readClock_ = nullptr;
    std::vector<SimulatedConnection*> connections_;
    int announceDescriptor_ = -1;
    Fault armedFault_ = Fault::None;
    int sendsSoFar_ = 0;
    int armedSkip_ = 0;
    int armedValue_ = 0;
    // Whether the armed fault strikes this transfer; the caller holds the mutex.
    bool FaultStrikes(bool send);
    std::vector<HotplugEvent> toAnnounce_;
    // Marks the device pulled out and keeps its removal for Dispatch; the caller holds the mutex.
    void PullOut(DeviceSlot& slot);
    int waitingReaders_ = 0;
    MouseState mouse_;
    DongleState dongle_;
    DeviceSlot mouseSlot_;
    DeviceSlot dongleSlot_;
    unsigned nextKernelNumber_ = 1;
};

// Puts the model into a named starting state: wired, dongle, both, dongle-asleep,
// dongle-unpaired (no mouse paired with the dongle), foreign, no-permission (a wired
// mouse this user may not open), none. False for an unknown name.
bool ApplyScenario(SimulatedHid& sim, const std::string& scenario);
std::vector<std::string> ScenarioNames();

}  // namespace kestrova::sim
