/*
 * Turns each device command into a feature report, a wait and an answer report. The command table
 * supplies the codes, lengths, delays and failure results; RunExchange follows it for one frame,
 * and RunDataCommand adds the lock and the copying of answer data. Button bindings do not fit this
 * path, as they go out in two frames, so WriteButtonBindings runs its own loop. Each command holds
 * the link's guard from the first send to the last read, so that exchanges of commands do not mix.
 */
#include "device/link/commands.h"

#include <algorithm>
#include <vector>

#include "device/link/clock.h"
#include "device/link/transport.h"

namespace kestrova {

namespace {

using Frame = std::array<std::uint8_t, kFeatureFrameLength>;

// Bytes not set here stay zero. The length byte comes from the command table, not from
// payloadLength, and a payload too long for the frame is cut at its end. Chunk index 0 is what
// single-frame commands send; the button halves use 1 and 2.
Frame BuildFrame(const CommandSpec& spec, const std::uint8_t* payload, std::size_t payloadLength,
                 std::uint8_t chunkIndex = 0) {
    Frame frame{};
    frame[0] = kCommandReportId;
    frame[1] = spec.command;
    frame[2] = spec.subCode;
    frame[3] = spec.payloadLength;
    frame[kFrameChunkIndexOffset] = chunkIndex;
    if (payload != nullptr) {
        std::copy_n(payload, std::min(payloadLength, kFeatureFrameLength - kFramePayloadOffset),
                    frame.begin() + kFramePayloadOffset);
    }
    return frame;
}

// Starts as a failed read, so an Exchange that nobody filled in cannot pass for success.
struct Exchange {
    CommandResult result = result::kReadFailed;
    std::vector<std::uint8_t> answer;  // the whole answer report when result is 1
};

// One request and its answer, with the lock taken by the caller: send the frame,
// wait, read the answer; the result is the answer's status byte or the command's
// failure result.
Exchange RunExchange(DeviceLink& link, CommandId id, unsigned callerWaitMs, const std::uint8_t* payload = nullptr,
                     std::size_t payloadLength = 0) {
    const CommandSpec& spec = SpecOf(id);
    const Frame frame = BuildFrame(spec, payload, payloadLength);
    // kCallerWait is a marker, not a duration: with it the caller's waitMs counts, otherwise the
    // table's value does and the caller's is ignored.
    const unsigned waitMs =
        spec.waitAfterSendMs == kCallerWait ? callerWaitMs : static_cast<unsigned>(spec.waitAfterSendMs);

    const bool sent = link.SendFeatureReport(frame.data());
    // Some commands wait even when the send failed; the table decides, and the failure is returned
    // only after that wait.
    if (sent || spec.waitAfterFailedSend) {
        link.Time().Sleep(waitMs);
    }
    if (!sent) {
        return {spec.sendFailure, {}};
    }

    std::vector<std::uint8_t> answer(spec.answerLength, 0);
    // A feature read takes the wanted report ID from byte 0 of the buffer, so it must be set
    // before the call.
    answer[0] = spec.answerReportId;
    // kSameAsSendWait is a marker too: it reuses the wait worked out above as the delay handed to
    // the read.
    const unsigned initialDelay =
        spec.readInitialDelayMs == kSameAsSendWait ? waitMs : static_cast<unsigned>(spec.readInitialDelayMs);
    if (!link.ReadFeatureReport(static_cast<std::uint16_t>(initialDelay), spec.answerLength, answer.data())) {
        return {spec.readFailure, {}};
    }
    // A braced list is evaluated from left to right, so the status byte is read before the vector
    // is moved away.
    return {answer[1], std::move(answer)};
}

CommandResult RunDataCommand(DeviceLink& link, CommandId id, unsigned waitMs, std::uint8_t* output, std::size_t outputLength) {
    const auto guard = link.Guard();
    Exchange exchange = RunExchange(link, id, waitMs);
    // Without status 1 the output keeps its old contents, so callers must look at the result
    // first. Commands that give back only a status pass null. outputLength must fit in the answer
    // after kAnswerDataOffset, as nothing checks it here.
    if (exchange.result == result::kDone && output != nullptr) {
        std::copy_n(exchange.answer.begin() + kAnswerDataOffset, outputLength, output);
    }
    return exchange.result;
}

}  // namespace

CommandResult ReadConfigBlock(DeviceLink& link, unsigned waitMs, ConfigBlock& block) {
    const auto guard = link.Guard();
    Exchange exchange = RunExchange(link, CommandId::ReadConfigBlock, waitMs);
    if (exchange.result == result::kDone) {
        std::copy_n(exchange.answer.begin() + kAnswerDataOffset, kConfigBlockLength, block.begin());
    }
    return exchange.result;
}

CommandResult WriteSensorSettings(DeviceLink& link, const SensorPayload& payload, unsigned waitMs) {
    const auto guard = link.Guard();
    return RunExchange(link, CommandId::WriteSensorSettings, waitMs, payload.data(), payload.size()).result;
}

CommandResult WriteAdvancedSettings(DeviceLink& link, const AdvancedPayload& payload, unsigned waitMs) {
    const auto guard = link.Guard();
    return RunExchange(link, CommandId::WriteAdvancedSettings, waitMs, payload.data(), payload.size()).result;
}

CommandResult WriteButtonBindings(DeviceLink& link, const ButtonPayload& payload, unsigned waitMs, int* framesSent) {
    const auto guard = link.Guard();
    int sentCount = 0;
    // Called on both ways out. It captures by reference, so it stores the count as it stands then:
    // if the second send fails, `framesSent` is 1.
    const auto report = [&] {
        if (framesSent != nullptr) {
            *framesSent = sentCount;
        }
    };
    const CommandSpec& spec = SpecOf(CommandId::WriteButtonBindings);
    constexpr std::size_t kChunkLength = kButtonPayloadLength / 2;
    // The write is done only when the mouse accepted both halves; otherwise the result
    // is the first refusal, or 0 when an answer could not be read.
    CommandResult outcome = result::kDone;
    for (std::uint8_t chunk = 1; chunk <= 2; ++chunk) {
        // Chunk 1 starts at payload offset 0 and chunk 2 at kChunkLength, so together they cover
        // the payload as long as its length is even.
        const Frame frame =
            BuildFrame(spec, payload.data() + (chunk - 1) * kChunkLength, kChunkLength, chunk);
        const bool sent = link.SendFeatureReportOnce(frame.data());
        // The wait comes before the test of `sent`, so a failed send is waited out as well.
        link.Time().Sleep(waitMs);
        if (!sent) {
            report();
            // A failed send ends the write at once and replaces an earlier refusal as the result.
            return spec.sendFailure;
        }
        ++sentCount;
        std::array<std::uint8_t, kShortAnswerLength> answer{};
        answer[0] = spec.answerReportId;
        // The table's delay is used as it stands, without the kSameAsSendWait step of RunExchange,
        // so this command's entry must hold a real number of milliseconds.
        const bool read = link.ReadFeatureReport(static_cast<std::uint16_t>(spec.readInitialDelayMs),
                                            kShortAnswerLength, answer.data());
        // Only the first result other than done is kept: answers 3 and 1 give 3, answers 1 and 3
        // also give 3. A refused first half does not stop the second from being sent.
        if (outcome == result::kDone) {
            outcome = read ? answer[1] : spec.readFailure;
        }
        // Also runs after the second chunk, with the guard still held, so the next command cannot
        // start before the pause is over.
        link.Time().Sleep(kButtonChunkPauseMs);
    }
    report();
    return outcome;
}

CommandResult ReadDeviceInfo(DeviceLink& link, unsigned waitMs, DeviceInfoData& info) {
    return RunDataCommand(link, CommandId::ReadDeviceInfo, waitMs, info.data(), info.size());
}

// The wait of 0 matters only if the table leaves this command's wait to the caller.
CommandResult ReadDongleInfo(DeviceLink& link, DeviceInfoData& info) {
    return RunDataCommand(link, CommandId::ReadDongleInfo, 0, info.data(), info.size());
}

// One byte is copied, the first after kAnswerDataOffset; `level` is unchanged unless the status is
// 1.
CommandResult ReadBattery(DeviceLink& link, unsigned waitMs, std::uint8_t& level) {
    return RunDataCommand(link, CommandId::ReadBattery, waitMs, &level, 1);
}

CommandResult LinkCheck(DeviceLink& link) {
    return RunDataCommand(link, CommandId::LinkCheck, 0, nullptr, 0);
}

CommandResult LinkRecover(DeviceLink& link) {
    return RunDataCommand(link, CommandId::LinkRecover, 0, nullptr, 0);
}

CommandResult FactoryReset(DeviceLink& link, unsigned waitMs) {
    return RunDataCommand(link, CommandId::FactoryReset, waitMs, nullptr, 0);
}

CommandResult StartPairing(DeviceLink& link) {
    return RunDataCommand(link, CommandId::StartPairing, 0, nullptr, 0);
}

}  // namespace kestrova
