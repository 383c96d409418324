/*
 * Runs one request from the window on a device session and turns request and result into bytes and
 * back. RunWindowFlow puts the user's record into the session, performs the exchange, with a copy
 * kept around the changes that replace settings, and collects the result through OutcomeOf. The
 * encoders and decoders share one Writer and one Reader, whose calls must stay in the same order,
 * since the bytes carry no field names. A Reader remembers its first failure, so a decoder can
 * read straight through and judge the whole at the end.
 */
#include "device/session/window_flows.h"

#include <algorithm>

#include "device/files/profiles.h"
#include "device/link/commands.h"
#include "device/session/device_session.h"

namespace kestrova {

// Copies deviceSettings, what the mouse holds, and not workingSettings, which by now carry the
// user's wishes. An empty problem text is the go-ahead; otherwise nothing is kept and the change
// still runs.
void KeepBeforeChange(DeviceSession& session, const ProfileStore& profiles, KeptCopy& keeping) {
    if (NoSettingsProblem(session.State()).empty()) {
        KeepBefore(session.deviceSettings, profiles, keeping);
    }
}

// Must run after the change, when deviceSettings show its effect. While the settings are unknown
// there is nothing to compare the copy with, so it stays.
void AfterChange(DeviceSession& session, const ProfileStore& profiles, KeptCopy& keeping) {
    if (!session.State().settingsUnknown) {
        ForgetIfUnchanged(profiles, keeping, session.deviceSettings);
    }
}

WindowOutcome OutcomeOf(DeviceSession& session, const SettingsRecord& startedWith) {
    WindowOutcome outcome;
    outcome.changes = session.TakeChanges();
    outcome.state = session.State();
    outcome.startedWith = startedWith;
    return outcome;
}

WindowOutcome RunWindowFlow(DeviceSession& session, const ProfileStore& profiles, const WindowFlow& flow) {
    if (flow.kind == WindowFlow::Kind::Show) {
        // Nothing is asked of the device: the window takes the session's record as if it
        // had just been read, unless its own differs from what it had from the mouse
        // (`wanted` here): then the user's edits stay.
        WindowOutcome outcome = OutcomeOf(session, flow.wanted);
        // These three replace whatever the session had collected. The pages load before
        // RefreshApply, so that APPLY is judged on the records they now show.
        outcome.changes = {{ViewChange::Kind::EnableDeviceControls, 0, outcome.state.controlsUsable},
                           {ViewChange::Kind::LoadSettingsPages},
                           {ViewChange::Kind::RefreshApply}};
        return outcome;
    }
    // The flows below work from the session's own record, so the window's has to be in place
    // first. It is also what goes back as startedWith, even when the flow then alters
    // workingSettings.
    session.workingSettings = flow.wanted;
    KeptCopy keeping;
    bool done = false;
    switch (flow.kind) {
        // Answered above; the case stays so that the switch names every kind.
        case WindowFlow::Kind::Show:
            break;
        case WindowFlow::Kind::StartUp:
            session.StartUp();
            break;
        case WindowFlow::Kind::Apply:
            // A loaded configuration replaces the mouse's settings: they are kept first.
            keeping.change = flow.keepAs;
            // Without a name, or when both records encode to the same bytes, no copy is made:
            // applying an unchanged configuration replaces nothing.
            if (!keeping.change.empty() && SettingsDiffer(session.workingSettings, session.deviceSettings)) {
                KeepBeforeChange(session, profiles, keeping);
            }
            session.Apply();
            AfterChange(session, profiles, keeping);
            break;
        case WindowFlow::Kind::Reset: {
            keeping.change = kBeforeFactoryReset;
            KeepBeforeChange(session, profiles, keeping);
            // AfterChange follows whether or not the reset succeeded; it goes by the settings the
            // session now holds, while done alone tells the window how the reset ended.
            done = session.ResetToFactory() == result::kDone;
            AfterChange(session, profiles, keeping);
            break;
        }
        case WindowFlow::Kind::Pair:
            done = session.Pair();
            break;
    }
    WindowOutcome outcome = OutcomeOf(session, flow.wanted);
    outcome.kept = keeping.kept;
    outcome.keptProblem = keeping.problem;
    outcome.done = done;
    return outcome;
}

namespace {

// What goes first in every encoding: a reader of another version refuses it whole.
constexpr std::uint8_t kWireVersion = 1;
// Longer than any name or text a flow carries.
constexpr std::size_t kLongestText = 4096;
// Shared by both directions: the encoder cuts the list to this many, and the decoder refuses a
// larger count before reading any entry.
constexpr std::size_t kMostChanges = 256;

// Appends values with the low byte first and no padding. For example, U16(1600), which is 0x0640,
// adds 0x40 and then 0x06.
class Writer {
public:
    void U8(std::uint8_t value) { bytes.push_back(value); }
    void Flag(bool value) { U8(value ? 1 : 0); }
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value & 0xFF));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        U16(static_cast<std::uint16_t>(value & 0xFFFF));
        U16(static_cast<std::uint16_t>(value >> 16));
    }
    // The length goes first, in two bytes, and counts bytes, not characters. A longer text is cut
    // to kLongestText, which fits in 16 bits and is the most that Reader::Text accepts.
    void Text(const std::string& text) {
        const std::size_t length = std::min(text.size(), kLongestText);
        U16(static_cast<std::uint16_t>(length));
        bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    }
    // The order of the fields here is the format, and it is not the order of the mouse's
    // configuration block. Reader::Record must follow it exactly: with two one-byte fields
    // swapped, every read would still succeed and the values would land in the wrong places.
    void Record(const SettingsRecord& record) {
        for (std::uint8_t value : {record.headerByte, record.pollingRate, record.powerSavingTime, record.deepSleepTime,
                                   record.filterFlags, record.sensorByte13, record.cpiLevelCount, record.sensorByte7,
                                   record.angleSnapping, record.rippleControl, record.motionSync, record.liftOffLed,
                                   record.liftOffDistance}) {
            U8(value);
        }
        for (const CpiLevel& level : record.cpiLevels) {
            U8(level.separateXY);
            U16(level.cpiX);
            U16(level.cpiY);
        }
        for (const ButtonBinding& button : record.buttons) {
            U8(button.actionType);
            U8(button.actionCode);
            U16(button.param1);
            U16(button.param2);
            U8(button.clickFilter);
        }
        bytes.insert(bytes.end(), record.reservedBlock.begin(), record.reservedBlock.end());
    }
    // Takes two bytes whether or not there is a value, so what follows keeps its place. Nothing is
    // 0, 0; a present zero is 1, 0.
    void Optional8(const std::optional<std::uint8_t>& value) {
        Flag(value.has_value());
        U8(value.value_or(0));
    }
    void Optional16(const std::optional<std::uint16_t>& value) {
        Flag(value.has_value());
        U16(value.value_or(0));
    }

    std::vector<std::uint8_t> bytes;
};

// Reads what Writer wrote; once anything is short or out of range, every read after
// fails and the whole is refused.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    // Past the end it returns 0 and leaves at_ where it was, so at_ never exceeds the size. Since
    // ok_ is never set back to true, a zero from a failed read can't be taken for data once Ok is
    // checked.
    std::uint8_t U8() {
        if (!ok_ || at_ >= bytes_.size()) {
            ok_ = false;
            return 0;
        }
        return bytes_[at_++];
    }
    // Only 0 and 1 are accepted; a 2 fails the whole, so each flag has a single spelling.
    bool Flag() {
        const std::uint8_t value = U8();
        if (value > 1) {
            ok_ = false;
        }
        return value == 1;
    }
    // The low byte is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first; two U8 calls in one expression could swap the bytes.
    std::uint16_t U16() {
        const std::uint16_t low = U8();
        return static_cast<std::uint16_t>(low | (U8() << 8));
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | (static_cast<std::uint32_t>(U16()) << 16);
    }
    std::string Text() {
        const std::size_t length = U16();
        // The length is compared with what is left, by a subtraction that can't wrap because at_
        // is at most the size. With 10 bytes left, a length of 11 is refused before any iterator
        // is formed.
        if (!ok_ || length > kLongestText || bytes_.size() - at_ < length) {
            ok_ = false;
            return {};
        }
        std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return text;
    }
    // Lets through only the values the enum names, so an unknown number ends the decoding instead
    // of entering the state. The None returned then is a filler.
    ConnectionKind Connection() {
        const std::uint8_t value = U8();
        switch (static_cast<ConnectionKind>(value)) {
            case ConnectionKind::Wired:
            case ConnectionKind::Wireless:
            case ConnectionKind::None:
                return static_cast<ConnectionKind>(value);
        }
        ok_ = false;
        return ConnectionKind::None;
    }
    void Record(SettingsRecord& record) {
        for (std::uint8_t* value :
             {&record.headerByte, &record.pollingRate, &record.powerSavingTime, &record.deepSleepTime, &record.filterFlags,
              &record.sensorByte13, &record.cpiLevelCount, &record.sensorByte7, &record.angleSnapping,
              &record.rippleControl, &record.motionSync, &record.liftOffLed, &record.liftOffDistance}) {
            *value = U8();
        }
        for (CpiLevel& level : record.cpiLevels) {
            level.separateXY = U8();
            level.cpiX = U16();
            level.cpiY = U16();
        }
        for (ButtonBinding& button : record.buttons) {
            button.actionType = U8();
            button.actionCode = U8();
            button.param1 = U16();
            button.param2 = U16();
            button.clickFilter = U8();
        }
        for (std::uint8_t& value : record.reservedBlock) {
            value = U8();
        }
    }
    std::optional<std::uint8_t> Optional8() {
        const bool present = Flag();
        const std::uint8_t value = U8();
        // An absent value must carry zero: 0, 5 is refused, while 1, 0 is a real zero.
        if (!present && value != 0) {
            ok_ = false;  // only one way to write nothing
        }
        return present ? std::optional<std::uint8_t>(value) : std::nullopt;
    }
    std::optional<std::uint16_t> Optional16() {
        const bool present = Flag();
        const std::uint16_t value = U16();
        if (!present && value != 0) {
            ok_ = false;
        }
        return present ? std::optional<std::uint16_t>(value) : std::nullopt;
    }

private:
    // A reference, so the caller's bytes must outlive the Reader.
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// ReadState mirrors this call for call. A field added, dropped or moved here must change there
// too, together with kWireVersion, or a reader with the old order would misplace what follows.
void WriteState(Writer& out, const DeviceState& state) {
    out.U8(static_cast<std::uint8_t>(state.openDevice));
    out.U16(state.openProduct);
    out.Flag(state.switchedToDongle);
    out.U8(static_cast<std::uint8_t>(state.mouseConnection));
    out.Flag(state.dongleSeen);
    out.U8(state.linkState);
    out.Optional8(state.batteryLevel);
    out.Flag(state.charging);
    out.U32(state.batteryReports);
    out.Optional16(state.mouseFirmware);
    out.Optional16(state.dongleFirmware);
    out.Flag(state.pairingOffered);
    out.Flag(state.controlsUsable);
    out.Flag(state.settingsUnknown);
    out.U16(state.accessDeniedProduct);
    out.Record(state.deviceSettings);
    out.Record(state.workingSettings);
    out.Flag(state.listenerActive);
    out.Flag(state.watcherRunning);
}

// Nothing is checked between the reads: after a failure the rest yields zeros and false, and the
// caller discards the state when Ok is false.
void ReadState(Reader& in, DeviceState& state) {
    state.openDevice = in.Connection();
    state.openProduct = in.U16();
    state.switchedToDongle = in.Flag();
    state.mouseConnection = in.Connection();
    state.dongleSeen = in.Flag();
    state.linkState = in.U8();
    state.batteryLevel = in.Optional8();
    state.charging = in.Flag();
    state.batteryReports = in.U32();
    state.mouseFirmware = in.Optional16();
    state.dongleFirmware = in.Optional16();
    state.pairingOffered = in.Flag();
    state.controlsUsable = in.Flag();
    state.settingsUnknown = in.Flag();
    state.accessDeniedProduct = in.U16();
    in.Record(state.deviceSettings);
    in.Record(state.workingSettings);
    state.listenerActive = in.Flag();
    state.watcherRunning = in.Flag();
}

}  // namespace

std::vector<std::uint8_t> EncodeWindowFlow(const WindowFlow& flow) {
    Writer out;
    out.U8(kWireVersion);
    out.U8(static_cast<std::uint8_t>(flow.kind));
    out.Record(flow.wanted);
    out.Text(flow.keepAs);
    // A member of a local is not moved by a plain return; without std::move the whole vector would
    // be copied.
    return std::move(out.bytes);
}

std::optional<WindowFlow> DecodeWindowFlow(const std::vector<std::uint8_t>& bytes) {
    Reader in(bytes);
    WindowFlow flow;
    // Empty input is refused here too, since the failed read gives 0 and not the version.
    if (in.U8() != kWireVersion) {
        return std::nullopt;
    }
    const std::uint8_t kind = in.U8();
    // Pair must remain the last kind for this limit to hold: it is 4, so 5 is refused before the
    // cast.
    if (kind > static_cast<std::uint8_t>(WindowFlow::Kind::Pair)) {
        return std::nullopt;
    }
    flow.kind = static_cast<WindowFlow::Kind>(kind);
    in.Record(flow.wanted);
    flow.keepAs = in.Text();
    // Both checks are needed: Ok catches input that is too short or out of range, AtEnd catches
    // bytes left over after a complete flow.
    if (!in.Ok() || !in.AtEnd()) {
        return std::nullopt;
    }
    return flow;
}

std::vector<std::uint8_t> EncodeWindowOutcome(const WindowOutcome& outcome) {
    Writer out;
    out.U8(kWireVersion);
    // The count written is the shortened one, so it matches the entries that follow. With 300
    // changes, the first 256 go out and the last 44 are dropped.
    const std::size_t count = std::min(outcome.changes.size(), kMostChanges);
    out.U16(static_cast<std::uint16_t>(count));
    for (std::size_t index = 0; index < count; ++index) {
        out.U8(static_cast<std::uint8_t>(outcome.changes[index].kind));
        out.U32(outcome.changes[index].value);
        out.Flag(outcome.changes[index].flag);
    }
    WriteState(out, outcome.state);
    out.Record(outcome.startedWith);
    out.Text(outcome.kept);
    out.Text(outcome.keptProblem);
    out.Flag(outcome.done);
    return std::move(out.bytes);
}

std::optional<WindowOutcome> DecodeWindowOutcome(const std::vector<std::uint8_t>& bytes) {
    Reader in(bytes);
    WindowOutcome outcome;
    if (in.U8() != kWireVersion) {
        return std::nullopt;
    }
    const std::size_t count = in.U16();
    if (count > kMostChanges) {
        return std::nullopt;
    }
    // Ok in the condition ends the loop at the first failed read; otherwise a short input claiming
    // 256 entries would go on adding empty ones. An entry read in part may still be added, but the
    // final check refuses the outcome.
    for (std::size_t index = 0; index < count && in.Ok(); ++index) {
        const std::uint8_t kind = in.U8();
        // The limit is the last enumerator, so a kind added after ShowReportedRate has to replace
        // it here.
        if (kind > static_cast<std::uint8_t>(ViewChange::Kind::ShowReportedRate)) {
            return std::nullopt;
        }
        ViewChange change{static_cast<ViewChange::Kind>(kind)};
        change.value = in.U32();
        change.flag = in.Flag();
        outcome.changes.push_back(change);
    }
    ReadState(in, outcome.state);
    in.Record(outcome.startedWith);
    outcome.kept = in.Text();
    outcome.keptProblem = in.Text();
    outcome.done = in.Flag();
    if (!in.Ok() || !in.AtEnd()) {
        return std::nullopt;
    }
    return outcome;
}

}  // namespace kestrova
