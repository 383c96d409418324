// Which platform error codes make a failed feature transfer worth another try.
#pragma once

#include <cerrno>

namespace kestrova {

// The error a read reports when the device's answer was shorter than the report.
constexpr int kShortAnswerError = EMSGSIZE;

bool IsRetryableError(int errorCode);

}  // namespace kestrova
