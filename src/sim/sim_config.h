#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/line_shape.h"

namespace ts::sim {

/// What goes wrong with the simulated encoder's replies while a fault is active.
enum class FaultMode {
    None,       ///< every reply as the protocol lays it out
    Silent,     ///< never answers
    Garbage,    ///< answers with bytes of the right length that mean nothing
    Short,      ///< answers with the reply cut short by `shortBy` bytes
    Split,      ///< answers in `splitPieces` pieces `splitGapMs` apart
    Late,       ///< answers only after `lateMs`
    Unplugged,  ///< the device goes away: no pseudo-terminal, nothing received or sent
};

/// What the device sends when a byte reaches it at a rate other than its own.
enum class WrongRateMode {
    Garbage,  ///< a burst of bytes with the top bit set (never a "v" echo)
    Silence,  ///< nothing at all
};

/// A fault and the window of time in which it acts. The window is counted from the
/// moment the fault is armed: the model's start, or the call that sets it.
struct SimFault {
    FaultMode mode = FaultMode::None;
    /// Plain command letters whose replies the fault hits; empty means every reply.
    /// The debug unlock reply is hit only when this is empty. Unplugged ignores it.
    std::string commands;
    std::uint64_t afterMs = 0;           ///< the fault starts this long after it is armed
    std::optional<std::uint64_t> forMs;  ///< and lasts this long; none: for ever
    int shortBy = 1;                     ///< Short: bytes taken off the end
    int splitPieces = 3;                 ///< Split: number of pieces (at least 2)
    std::uint32_t splitGapMs = 20;       ///< Split: time between two pieces
    std::uint32_t lateMs = 400;          ///< Late: time from command to reply
};

/// Every configurable item of the simulated encoder. Defaults give a 19-bit multiturn
/// encoder on a KR106 ring, firmware 2.9, at 115200 bit/s, turning at 6 rpm.
struct SimConfig {
    // Identification ("v").
    std::string header = "Vemra-2";               ///< 7 characters, space-padded
    std::string serialNumber = "SIM001";          ///< 6 characters, space-padded
    std::string partNumber = "KR106BAA19M00000";  ///< 16 characters, space-padded
    std::uint8_t firmwareMajor = 2;
    std::uint8_t firmwareMinor = 9;
    std::uint8_t protocolVersion = 1;
    std::uint32_t firmwareRevision = 300;
    /// Single-turn resolution in bits (16..21); none: from characters 9-10 of the part
    /// number, or 18 when they are no known resolution code.
    std::optional<int> resolutionBits;

    // Serial line.
    std::uint32_t baudRate = 115200;  ///< the only rate at which the device answers
    WrongRateMode wrongRate = WrongRateMode::Garbage;
    LineShape line;  ///< byte times and a USB adapter between device and host; none by default

    // The turning shaft and the poll replies.
    double speedRpm = 6.0;            ///< signed; the "s" reply carries it rounded
    std::uint32_t startPosition = 0;  ///< single-turn counts at start
    std::int16_t startTurns = 0;      ///< multiturn counter at start
    /// Each position read lies up to this many counts either side of the shaft's position,
    /// at random, as a real readhead's does on a still shaft (the speed stays exact).
    std::uint32_t positionNoise = 0;
    bool errorBit = false;                 ///< report an encoder error (position bit 1 = 0)
    std::uint16_t liveStatus = 0;          ///< status word bits present all the time
    std::uint16_t startupStatus = 0x1000;  ///< bits present for a while after power-on
    std::uint32_t startupStatusMs = 500;   ///< how long `startupStatus` lasts
    std::int8_t temperatureC = 35;
    std::uint16_t signalLevel = 2000;
    /// A step in the values: `stepAfterMs` after the device starts, the temperature and the
    /// signal level change to these (each only where given), as when a motor starts.
    std::optional<std::uint64_t> stepAfterMs;
    std::optional<std::int8_t> stepTemperatureC;
    std::optional<std::uint16_t> stepSignalLevel;
    /// A ring mounted off centre: the air gap swings by this much either way over the turn,
    /// in µm, and the signal level follows the gap (see ring.h). 0: a centred ring.
    double ringRunoutUm = 0.0;
    /// The angle of the shaft (before any zero offset) where that ring comes closest to the
    /// readhead.
    double ringClosestDeg = 0.0;
    /// The mean air gap in µm; none: the gap that `signalLevel` stands for. Set, or with a
    /// runout, the signal level is worked out from the gap.
    std::optional<double> airGapUm;
    /// The fitter moves the readhead: the ring's mean air gap moves steadily from its mean
    /// (`airGapUm`, or the gap `signalLevel` stands for) to this many µm over `gapRampMs`,
    /// starting `stepAfterMs` after the device starts (at once without it), then stays there.
    /// The signal level follows, as for a ring. None: the gap stays.
    std::optional<double> gapRampToUm;
    std::uint32_t gapRampMs = 10000;
    /// The shaft turned unevenly, as by hand: its speed swings by this share of `speedRpm`
    /// either way once every `unevenPeriodMs` (above 1 it turns back for a while). 0: steady.
    double unevenness = 0.0;
    std::uint32_t unevenPeriodMs = 2000;

    // Self-calibration ("i").
    std::optional<std::uint32_t> selfCalMs = 3000;  ///< run time; none: never completes
    std::uint8_t selfCalFlags = 0;                  ///< bits 2..6 of status byte 2 on completion
    std::uint8_t selfCalCounter = 0;                ///< counter (0..3) before the first calibration
    /// The ring eccentricity and its angle a completed calibration reports; none: the ring's
    /// (the runout in µm and the closest angle, each rounded) when it has a runout, else
    /// 12 µm at 135°.
    std::optional<std::uint16_t> eccentricityUm;
    std::optional<std::uint16_t> eccentricityAngleDeg;
    std::int16_t radialShiftUm = -8;

    // Debug frame ("D").
    bool debugNeedsUnlock = true;       ///< "D" answered only after unlock and "G"
    std::optional<int> codeLength;      ///< sinusoid order; none: from the ring code
    std::int16_t debugAmplitude = 600;  ///< sinusoid amplitude of the samples
    std::int16_t debugNoise = 30;       ///< deterministic noise, at most this far off
    std::uint8_t decodSelect = 3;
    std::uint16_t codeA = 0x00B5;
    std::uint16_t codeB = 0x004A;
    std::uint16_t mcuTemp = 310;
    std::uint16_t cycleTime = 1000;
    std::uint16_t debugStatus = 0;
    std::uint16_t vdda = 3300;
    std::uint8_t resetCount = 0;  ///< counts up at every power cycle and reset

    // Timing.
    std::uint32_t frameGapMs = 100;  ///< a programming frame whose bytes pause longer is dropped
    std::uint32_t replyDelayMs = 0;  ///< time from the last command byte to the reply

    SimFault fault;

    // Pseudo-terminal host.
    std::string link;      ///< optional symbolic link that points at the device path
    std::string frameLog;  ///< optional file that gets a line for every frame received
};

/// Resolution in bits that the device works at (see SimConfig::resolutionBits); an
/// override outside 16..21 is taken as the nearest of the two.
int effectiveResolutionBits(const SimConfig& config);

/// True when character 11 of the part number is 'M'.
bool isMultiturn(const SimConfig& config);

/// Code length of the ring named by the part number (5..9), or the configured override.
int effectiveCodeLength(const SimConfig& config);

/// Name of a fault mode as the command line writes it ("none", "silent", ...).
std::string faultModeName(FaultMode mode);

/// The fault mode for a name; nullopt for an unknown name.
std::optional<FaultMode> faultModeFromName(const std::string& name);

}  // namespace ts::sim
