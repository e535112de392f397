/*
 * Builds an encoder's identity from its identification reply, then compares and formats
 * identities; numbers go through bareNumber() for comparison and shownNumber() for display.
 */
#include "session/encoder_identity.h"

namespace ts {

EncoderIdentity identityOf(const protocol::Identification& id) {
    return {id.partNumber, id.serialNumber,
            std::to_string(id.firmwareMajor) + "." + std::to_string(id.firmwareMinor) + "." +
                std::to_string(id.firmwareProtocol) + "." + std::to_string(id.firmwareRevision)};
}

bool serialKnown(const EncoderIdentity& encoder) {
    return !bareNumber(encoder.serialNumber).empty();
}

bool sameEncoder(const EncoderIdentity& a, const EncoderIdentity& b) {
    // Checking only a's serial is enough: if b's bare serial equals a known one, it is not blank
    // either.
    return serialKnown(a) && bareNumber(a.serialNumber) == bareNumber(b.serialNumber) &&
           bareNumber(a.partNumber) == bareNumber(b.partNumber);
}

std::string describeEncoder(const EncoderIdentity& encoder) {
    return "s/n " + shownSerial(encoder) + " (p/n " + shownNumber(encoder.partNumber) + ")";
}

std::string shownSerial(const EncoderIdentity& encoder) {
    return serialKnown(encoder) ? shownNumber(encoder.serialNumber) : std::string("(blank)");
}

}  // namespace ts
