// Every command against a device whose answers come from the fuzz input: the results
// of sends and reads, the error codes, the answers' lengths and bytes. Nothing may
// crash, read past a buffer, or take an answer that was not whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/link/clock.h"
#include "device/link/commands.h"
#include "device/session/device_session.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"

namespace {

using namespace kestrova;

// Hands out the fuzz input a byte at a time; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }
    bool Done() const { return position_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class FuzzConnection final : public HidConnection {
public:
    explicit FuzzConnection(Input& input) : input_(input) {}
    HidTransfer SendFeature(const std::uint8_t*, std::size_t length) override {
        const std::uint8_t choice = input_.Next();
        return choice % 8 == 0 ? HidTransfer::Failure(input_.Next()) : HidTransfer::Success(static_cast<int>(length));
    }
    HidTransfer GetFeature(std::uint8_t* report, std::size_t length) override {
        const std::uint8_t choice = input_.Next();
        if (choice % 8 == 0) {
            return HidTransfer::Failure(input_.Next());
        }
        // Whole, or cut to a length from the input; the first bytes from the input too.
        std::size_t count = choice % 4 == 1 ? input_.Next() % (length + 1) : length;
        for (std::size_t i = 1; i < count && i < 24; ++i) {
            report[i] = input_.Next();
        }
        return HidTransfer::Success(static_cast<int>(count));
    }
    HidTransfer ReadInput(std::uint8_t*, std::size_t, int) override { return HidTransfer::Success(0); }
    void CancelRead() override {}

private:
    Input& input_;
};

class FuzzBackend final : public HidBackend {
public:
    explicit FuzzBackend(Input& input) : input_(input) {}
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        return {{"fuzz", vendorId, productId, kCommandUsagePage, kCommandUsage}};
    }
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo&, int&) override {
        return std::make_unique<FuzzConnection>(input_);
    }

private:
    Input& input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    FuzzBackend backend(input);
    TestClock clock;
    DeviceSession session;
    session.Use(backend, clock);
    DeviceLink& link = session.link;
    SettingsRecord& workingSettings = session.workingSettings;
    link.Open(kVendorId, kMouseProductId);
    session.connectionKind = ConnectionKind::Wired;
    ResetSettingsToDefaults(workingSettings);
    DeviceInfoData info{};
    std::uint8_t level = 0;
    while (!input.Done()) {
        const SettingsImage before = EncodeSettingsImage(workingSettings);
        switch (input.Next() % 11) {
            case 0:
                // Only a whole answer with status 1 may become the working copy.
                if (session.ReadConfiguration() != 1 && EncodeSettingsImage(workingSettings) != before) {
                    __builtin_trap();
                }
                break;
            case 1: WriteSensorSettings(link, EncodeSensorPayload(workingSettings), 500); break;
            case 2: WriteAdvancedSettings(link, EncodeAdvancedPayload(workingSettings), 500); break;
            case 3: WriteButtonBindings(link, EncodeButtonPayload(workingSettings), 500); break;
            case 4: ReadDeviceInfo(link, 150, info); break;
            case 5: ReadDongleInfo(link, info); break;
            case 6: ReadBattery(link, 300, level); break;
            case 7: LinkCheck(link); break;
            case 8: LinkRecover(link); break;
            case 9: FactoryReset(link, 800); break;
            default: StartPairing(link); break;
        }
    }
    link.Close();
    return 0;
}
