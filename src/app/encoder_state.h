#pragma once

#include <cstdint>
#include <string>

#include "util/bytes.h"

namespace ts {

/// The state of the connected encoder, as the window keeps it. Zero at creation; the
/// window's creation then sets Enkoder_CPR to 1.
struct EncoderState {
    ByteString RxBuffer;               ///< reply of the last transaction
    std::string RxBufferHex;           ///< the last decoded poll reply as hexadecimal text
    std::uint8_t TrenutniUkazIdx = 0;  ///< poll index of the next poll command
    std::uint8_t BufDisp = 0;          ///< which raw-reply label takes the next reply
    std::uint32_t ShraniStart = 0;     ///< tick count when recording started
    std::int8_t Temperatura = 0;
    std::uint16_t SignalLevel = 0;
    std::string ver_header;
    std::string prebrana_serijska;
    std::string prebran_ident;
    std::uint8_t resolucija_bitov = 0;
    std::int32_t Enkoder_CPR = 0;
    std::uint8_t Multiturn = 0;
    std::uint32_t Singleturn_maska = 0;
    std::int64_t MTST_value = 0;
    std::int32_t ST_value = 0;
    std::int16_t MT_value = 0;
    bool Encoder_Error = false;
    float kot = 0;
    std::uint8_t Firmware_Verzija_Jedra_Major = 0;
    std::uint8_t Firmware_Verzija_Jedra_Minor = 0;
    std::uint8_t Firmware_Verzija_Protokola = 0;
    std::uint32_t Firmware_Verzija_Jedra_Revision = 0;
    std::int32_t EncDolzinaKode = 0;
    float PremerKodeRinga = 0;
    float AirGapK = 0;
    float AirGapN = 0;
};

}  // namespace ts
