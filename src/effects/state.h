#pragma once
// The state of this subsystem, one record owned by Engine.

#include <cstdint>

namespace vantox {

struct EffectsState {
    // The C run-time's rand() sequence that the pixel shuffle draws from; 1 is the run-time's
    // own seed before anyone calls srand.
    uint32_t crt_random_state = 1;
};

// The C run-time generator of the system the games were made for (not glibc's): the same seed
// gives the same shuffle on every machine.
inline void seed_crt_random(EffectsState& s, uint32_t seed) { s.crt_random_state = seed; }
inline int32_t next_crt_random(EffectsState& s) {
    s.crt_random_state = s.crt_random_state * 214013u + 2531011u;
    return int32_t((s.crt_random_state >> 16) & 0x7FFF);
}

}  // namespace vantox
