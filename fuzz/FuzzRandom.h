#pragma once

#include <cstdint>

// Small and fast: the chunk sizes and other choices a target draws besides its input.
class FuzzRandom {
public:
    explicit FuzzRandom(uint32_t seed) : State(seed | 1u) {}
    uint32_t Next()
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }

private:
    uint32_t State;
};
