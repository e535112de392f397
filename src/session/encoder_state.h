#pragma once

#include <cstdint>
#include <string>

#include "protocol/model_params.h"
#include "util/bytes.h"

namespace ts {

/// The state of the connected encoder, as the encoder session keeps it. Zero at creation but
/// for Enkoder_CPR, which is 1 (the session's start sets it so, too). Which raw-reply label
/// shows the last cycle is the window's own business (monitor::RawReplyLines).
struct EncoderState {
    ByteString RxBuffer;               ///< reply of the last transaction
    std::string RxBufferHex;           ///< the last decoded poll reply as hexadecimal text
    std::uint8_t TrenutniUkazIdx = 0;  ///< poll index of the next poll command
    std::uint32_t ShraniStart = 0;     ///< tick count when recording started
    std::int8_t Temperatura = 0;
    std::uint16_t SignalLevel = 0;
    std::string ver_header;
    std::string prebrana_serijska;
    std::string prebran_ident;
    /// What the identification derives from the part number and firmware: resolucija_bitov,
    /// Enkoder_CPR, Multiturn, Singleturn_maska, PremerKodeRinga, EncDolzinaKode, AirGapK
    /// and AirGapN. The decoder, the maintenance sequences and the diagnostics read it.
    protocol::ModelParams model;
    std::int64_t MTST_value = 0;
    std::int32_t ST_value = 0;
    std::int16_t MT_value = 0;
    bool Encoder_Error = false;
    float kot = 0;
    std::uint8_t Firmware_Verzija_Jedra_Major = 0;
    std::uint8_t Firmware_Verzija_Jedra_Minor = 0;
    std::uint8_t Firmware_Verzija_Protokola = 0;
    std::uint32_t Firmware_Verzija_Jedra_Revision = 0;
};

}  // namespace ts
