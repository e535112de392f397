#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/identification.h"
#include "util/encoder_number.h"

namespace ts {

/// Who an encoder is: what its identification reply says. Two encoders are the same unit
/// when their part and serial numbers agree and the serial number is not blank; the
/// firmware is kept for the record.
struct EncoderIdentity {
    std::string partNumber;    ///< as received (raw bytes)
    std::string serialNumber;  ///< as received (raw bytes)
    std::string firmware;      ///< "major.minor.protocol.revision", as the window shows it
};

/// The identity an identification reply gives.
EncoderIdentity identityOf(const protocol::Identification& id);

// Part and serial numbers follow the one rule of util/encoder_number.h.

/// A serial number that is blank (nothing but padding) says nothing about the unit: it is
/// never the same as another one.
bool serialKnown(const EncoderIdentity& encoder);
/// The same unit: serial numbers known and equal, part numbers equal, both as bareNumber()
/// has them.
bool sameEncoder(const EncoderIdentity& a, const EncoderIdentity& b);

/// "s/n SN (p/n PN)" with both numbers as shownNumber() shows them, "s/n (blank) (p/n PN)"
/// for a blank serial number; Latin-1 bytes, for messages.
std::string describeEncoder(const EncoderIdentity& encoder);
/// The serial number alone, as describeEncoder() shows it.
std::string shownSerial(const EncoderIdentity& encoder);

/// What a command that changes or unlocks an encoder is meant for: the connection the user
/// saw when issuing it, and the encoder identified on it. The session acts on it only while
/// that very connection is open; connection 0 is none.
struct CommandTarget {
    std::uint64_t connection = 0;
    EncoderIdentity encoder;
};

}  // namespace ts
