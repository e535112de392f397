#pragma once

// Who asked the session for something that holds the line while it runs (a mounting check):
// a window, a commissioning run, turnscope-cli. The request carries it and every report of it
// echoes it back, so that each front end takes its own reports and no other's.

#include <cstdint>
#include <string>

namespace ts {

struct RequestOwner {
    /// Unique in the program; 0: nobody (a report that belongs to no front end).
    std::uint64_t id = 0;
    /// For people, as a message names it before "'s mounting check": "the mounting window",
    /// "the commissioning", "turnscope-cli".
    std::string name;

    /// A new owner with an id no other owner of the program has.
    static RequestOwner make(std::string name);

    /// The same owner (nobody is nobody's).
    bool is(const RequestOwner& other) const { return id != 0 && id == other.id; }
};

}  // namespace ts
