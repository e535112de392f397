#include "session/change.h"

namespace ts {

const char* actionName(ChangeAction action) {
    switch (action) {
        case ChangeAction::Zero:
            return "zero";
        case ChangeAction::ZeroMultiturn:
            return "zero-multiturn";
        case ChangeAction::ResetFactory:
            return "reset-factory";
        case ChangeAction::ResetStatus:
            return "reset-status";
        case ChangeAction::SelfCal:
            return "selfcal";
        case ChangeAction::DebugUnlock:
            return "debug-unlock";
        case ChangeAction::Recording:
            return "recording";
    }
    return "";
}

const char* actionCaption(ChangeAction action) {
    switch (action) {
        case ChangeAction::Zero:
            return "Set zero here";
        case ChangeAction::ZeroMultiturn:
            return "Multiturn 0";
        case ChangeAction::ResetFactory:
            return "Reset to Factory";
        case ChangeAction::ResetStatus:
            return "Reset of the persistent status";
        case ChangeAction::SelfCal:
            return "Start Self-Cal";
        case ChangeAction::DebugUnlock:
            return "Unlock";
        case ChangeAction::Recording:
            return "Record debug data to file";
    }
    return "";
}

const char* resultName(ChangeResult result) {
    switch (result) {
        case ChangeResult::Done:
            return "done";
        case ChangeResult::Refused:
            return "refused";
        case ChangeResult::NothingSent:
            return "nothing sent";
        case ChangeResult::Interrupted:
            return "interrupted";
        case ChangeResult::ConnectionLost:
            return "connection lost";
        case ChangeResult::Error:
            return "error";
    }
    return "";
}

}  // namespace ts
