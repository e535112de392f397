/*
 * Hands out owners whose ids come from one atomic counter, starting at 1.
 */
#include "session/request_owner.h"

#include <atomic>
#include <utility>

namespace ts {

RequestOwner RequestOwner::make(std::string name) {
    static std::atomic<std::uint64_t> made{0};
    return RequestOwner{++made, std::move(name)};
}

}  // namespace ts
