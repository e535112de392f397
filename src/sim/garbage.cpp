#include "sim/garbage.h"

namespace ts::sim {

std::uint32_t PseudoRandom::next() {
    // xorshift32; the state is never 0 for the seeds the constructor makes.
    if (state_ == 0) state_ = 0x6D2B79F5u;
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

int PseudoRandom::uniform(int low, int high) {
    const auto span = static_cast<std::uint32_t>(high - low) + 1;
    return low + static_cast<int>(next() % span);
}

ByteString garbageBytes(PseudoRandom& random, std::size_t length) {
    ByteString out(length);
    for (auto& b : out) b = static_cast<std::uint8_t>(0x80 | (random.next() >> 24));
    return out;
}

}  // namespace ts::sim
