#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ts {

/// The commands that change or unlock an encoder, and the mounting check, which changes
/// nothing but is bound to its encoder the same way; and, last, what the service log notes of
/// its own (AnotherUnit: another unit found where the one before was; Commission: a
/// commissioning procedure's steps and verdict; Judgement: a mounting check judged again by
/// other limits than it ran with).
enum class ChangeAction {
    Zero,
    ZeroMultiturn,
    ResetFactory,
    ResetStatus,
    SelfCal,
    DebugUnlock,
    Recording,
    MountCheck,
    AnotherUnit,
    Commission,
    Judgement
};

/// How such a command ended.
enum class ChangeResult {
    Done,            ///< every frame went out (a sequence that a stop request met ran to its end)
    Refused,         ///< the encoder cannot take it (an error reported, a missing feature)
    NothingSent,     ///< not connected, or another connection or encoder than the one meant
    Interrupted,     ///< a stop request ended it before its end (or before its first frame)
    ConnectionLost,  ///< the connection was lost while it ran
    Error,           ///< it failed; the reason says how
};

/// The names of the actions, in their order, as the command-line tool's commands and the
/// service log's lines name them.
inline constexpr std::array<std::string_view, 11> kActionNames{
    "zero",      "zero-multiturn", "reset-factory", "reset-status", "selfcal",  "debug-unlock",
    "recording", "mount-check",    "another-unit",  "commission",   "judgement"};
std::string_view actionName(ChangeAction action);
/// The action a name stands for; empty for any other text.
std::optional<ChangeAction> actionNamed(std::string_view name);

/// The caption of the button that gives the command ("Set zero here", ...), for messages.
const char* actionCaption(ChangeAction action);

/// The name of a result as the service log writes it: "done", "refused", "nothing sent",
/// "interrupted", "connection lost", "error".
std::string_view resultName(ChangeResult result);

}  // namespace ts
