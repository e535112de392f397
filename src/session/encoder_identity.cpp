#include "session/encoder_identity.h"

namespace ts {

namespace {

/// The text without the padding the encoder adds, and with its control bytes as '?', so
/// that a message stays on its line whatever the encoder sent.
std::string shown(const std::string& raw) {
    const auto first = raw.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = raw.find_last_not_of(' ');
    std::string out = raw.substr(first, last - first + 1);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

}  // namespace

EncoderIdentity identityOf(const protocol::Identification& id) {
    return {id.partNumber, id.serialNumber,
            std::to_string(id.firmwareMajor) + "." + std::to_string(id.firmwareMinor) + "." +
                std::to_string(id.firmwareProtocol) + "." + std::to_string(id.firmwareRevision)};
}

bool sameEncoder(const EncoderIdentity& a, const EncoderIdentity& b) {
    return a.partNumber == b.partNumber && a.serialNumber == b.serialNumber;
}

std::string describeEncoder(const EncoderIdentity& encoder) {
    return "s/n " + shownSerial(encoder) + " (p/n " + shown(encoder.partNumber) + ")";
}

std::string shownSerial(const EncoderIdentity& encoder) {
    return shown(encoder.serialNumber);
}

}  // namespace ts
