// The demo's one pseudo-random generator: xoroshiro128+ (2018 constants),
// always starting from the same state so every run draws the same sequence.
// Main thread only; the state has no lock.
#pragma once

#include <cstdint>

uint64_t next(void);
void jump(void);
void long_jump(void);

// Test hook: put the state back to the fixed start or to a chosen one.
void random_set_state(uint64_t s0, uint64_t s1);
void random_get_state(uint64_t* s0, uint64_t* s1);
