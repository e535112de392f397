#pragma once

#include <cstdint>
#include <string>

#include "protocol/identification.h"

namespace ts {

/// Who an encoder is: what its identification reply says. Two encoders are the same unit
/// when their part and serial numbers agree; the firmware is kept for the record.
struct EncoderIdentity {
    std::string partNumber;    ///< as received (raw bytes)
    std::string serialNumber;  ///< as received (raw bytes)
    std::string firmware;      ///< "major.minor.protocol.revision", as the window shows it
};

/// The identity an identification reply gives.
EncoderIdentity identityOf(const protocol::Identification& id);

/// The same unit: part and serial numbers agree.
bool sameEncoder(const EncoderIdentity& a, const EncoderIdentity& b);

/// "s/n SN (p/n PN)", with both numbers trimmed and their control bytes shown as '?', for
/// messages.
std::string describeEncoder(const EncoderIdentity& encoder);
/// The serial number alone, trimmed and shown as describeEncoder() shows it.
std::string shownSerial(const EncoderIdentity& encoder);

/// What a command that changes or unlocks an encoder is meant for: the connection the user
/// saw when issuing it, and the encoder identified on it. The session acts on it only while
/// that very connection is open; connection 0 is none.
struct CommandTarget {
    std::uint64_t connection = 0;
    EncoderIdentity encoder;
};

}  // namespace ts
