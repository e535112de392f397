#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/identification.h"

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

// The one rule for the encoder's part and serial numbers, wherever they are compared, typed,
// shown or put into a file name: the spaces and NULs that pad the encoder's fixed-width field
// do not count (at either end), and a control character left inside is shown as \xNN.

/// The number without its padding: spaces and NULs removed at both ends. Raw bytes; what
/// two numbers are compared by.
std::string bareNumber(std::string_view raw);
/// The number as every message, file name and filter shows it: bareNumber() with each
/// control character (codes below 32, and 127) written as \xNN (two upper-case hexadecimal
/// digits). Bytes above 127 stay as they are (Latin-1 from the encoder, UTF-8 from a user).
std::string shownNumber(std::string_view raw);
/// A serial number that is blank (nothing but padding) says nothing about the unit: it is
/// never the same as another one.
bool serialKnown(const EncoderIdentity& encoder);
/// Whether a number the user typed (UTF-8: --expect-serial, history --serial) names the
/// encoder's number `raw` (Latin-1 bytes): both as shownNumber() shows them. A blank one
/// never matches.
bool numberMatches(std::string_view raw, std::string_view typed);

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
