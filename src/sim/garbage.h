#pragma once

#include <cstdint>

#include "util/bytes.h"

namespace ts::sim {

/// A small deterministic generator: the same seed gives the same sequence.
class PseudoRandom {
  public:
    explicit PseudoRandom(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    std::uint32_t next();
    /// A value in [low, high].
    int uniform(int low, int high);

  private:
    std::uint32_t state_;
};

/// `length` bytes that mean nothing, each with its top bit set, so that no garbage
/// can start with a command echo (all echoes are ASCII) and pass as a reply.
ByteString garbageBytes(PseudoRandom& random, std::size_t length);

}  // namespace ts::sim
