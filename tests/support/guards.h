// Guards that put process-wide state back however a test ends: every test
// shares one process, and an ASSERT returns from a test before any line
// after it that would have restored the state by hand.
#pragma once

#include <omp.h>

#include <cstdint>

#include "random.h"
#include "raytrace/fast/simd_path.h"

// A variable's value when the guard is made, put back when it goes.
template <typename T>
class Restore {
public:
    explicit Restore(T* variable) : variable_(variable), saved_(*variable) {}
    ~Restore() { *variable_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T* variable_;
    T saved_;
};

// The vector instruction set of the fast paths.
class SimdPathGuard {
public:
    SimdPathGuard() : saved_(simdPath()) {}
    ~SimdPathGuard() { setSimdPath(saved_); }
    SimdPathGuard(const SimdPathGuard&) = delete;
    SimdPathGuard& operator=(const SimdPathGuard&) = delete;

private:
    SimdPath saved_;
};

// The random generator's state.
class RandomStateGuard {
public:
    RandomStateGuard() { random_get_state(&s0_, &s1_); }
    ~RandomStateGuard() { random_set_state(s0_, s1_); }
    RandomStateGuard(const RandomStateGuard&) = delete;
    RandomStateGuard& operator=(const RandomStateGuard&) = delete;

private:
    uint64_t s0_, s1_;
};

// OpenMP's thread count for the parallel regions that follow.
class ThreadCountGuard {
public:
    ThreadCountGuard() : saved_(omp_get_max_threads()) {}
    ~ThreadCountGuard() { omp_set_num_threads(saved_); }
    ThreadCountGuard(const ThreadCountGuard&) = delete;
    ThreadCountGuard& operator=(const ThreadCountGuard&) = delete;

private:
    int saved_;
};
