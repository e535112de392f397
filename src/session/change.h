#pragma once

namespace ts {

/// The commands that change or unlock an encoder.
enum class ChangeAction {
    Zero,
    ZeroMultiturn,
    ResetFactory,
    ResetStatus,
    SelfCal,
    DebugUnlock,
    Recording
};

/// How such a command ended.
enum class ChangeResult {
    Done,            ///< every frame went out (a sequence that a stop request met ran to its end)
    Refused,         ///< the encoder cannot take it (an error reported, a missing feature)
    NothingSent,     ///< not connected, or another connection or encoder than the one meant
    Interrupted,     ///< a stop request ended it before its end
    ConnectionLost,  ///< the connection was lost while it ran
    Error,           ///< it failed; the reason says how
};

/// The name of an action as the command-line tool and the service log write it ("zero",
/// "zero-multiturn", "reset-factory", "reset-status", "selfcal", "debug-unlock", "recording").
const char* actionName(ChangeAction action);
/// The caption of the button that gives the command ("Set zero here", ...), for messages.
const char* actionCaption(ChangeAction action);
/// The name of a result as the service log writes it ("done", "refused", "nothing sent",
/// "interrupted", "connection lost", "error").
const char* resultName(ChangeResult result);

}  // namespace ts
