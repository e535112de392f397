/*
 * Wraps a port catalogue to record, for each path, whether an open succeeded or why it failed, and
 * turns that record into words for a port that gave no encoder.
 */
#include "cli/search_outcome.h"

namespace ts::cli {

std::unique_ptr<SerialLine> NotingPortCatalog::open(const std::string& path) {
    std::unique_ptr<SerialLine> line = ports_.open(path);
    // The failure is fetched straight after the failed open, and a later try of the same path
    // overwrites the earlier record.
    outcomes_[path] = line ? std::nullopt : std::optional<OpenFailure>(ports_.lastOpenFailure());
    return line;
}

const std::optional<OpenFailure>* NotingPortCatalog::outcome(const std::string& path) const {
    const auto it = outcomes_.find(path);
    return it == outcomes_.end() ? nullptr : &it->second;
}

std::string portOutcomeText(const std::optional<OpenFailure>& failure, std::uint32_t searchRate) {
    if (failure) return describeOpenFailure(*failure);
    if (searchRate != 0) return "no answer at " + std::to_string(searchRate) + " bit/s";
    return "no answer at any rate";
}

}  // namespace ts::cli
