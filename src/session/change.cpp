/*
 * Maps ChangeAction and ChangeResult values to their log names and button captions by indexing
 * arrays kept in enum order; actionNamed goes the other way by linear search. A value outside an
 * array's range gets "unknown", or an empty caption, instead of an index past the end.
 */
#include "session/change.h"

namespace ts {

namespace {

// The order must match ChangeResult, from Done at 0 to Error at 5.
constexpr std::array<std::string_view, 6> kResultNames{
    "done", "refused", "nothing sent", "interrupted", "connection lost", "error"};

// The order must match ChangeAction, one caption for each of the 11 actions, as in kActionNames.
constexpr std::array<const char*, 11> kActionCaptions{"Set zero here",
                                                      "Multiturn 0",
                                                      "Reset to Factory",
                                                      "Reset of the persistent status",
                                                      "Start Self-Cal",
                                                      "Unlock",
                                                      "Record debug data to file",
                                                      "Mounting check",
                                                      "Another unit",
                                                      "Commission",
                                                      "Judged again"};

}  // namespace

std::string_view actionName(ChangeAction action) {
    const auto i = static_cast<std::size_t>(action);
    return i < kActionNames.size() ? kActionNames[i] : std::string_view("unknown");
}

std::optional<ChangeAction> actionNamed(std::string_view name) {
    for (std::size_t i = 0; i < kActionNames.size(); ++i) {
        // The comparison is exact and case-sensitive: "selfcal" is at index 4, which gives
        // SelfCal, while "SelfCal" gives nothing.
        if (kActionNames[i] == name) return static_cast<ChangeAction>(i);
    }
    return std::nullopt;
}

const char* actionCaption(ChangeAction action) {
    const auto i = static_cast<std::size_t>(action);
    // An out-of-range action gets an empty caption.
    return i < kActionCaptions.size() ? kActionCaptions[i] : "";
}

std::string_view resultName(ChangeResult result) {
    const auto i = static_cast<std::size_t>(result);
    return i < kResultNames.size() ? kResultNames[i] : std::string_view("unknown");
}

}  // namespace ts
