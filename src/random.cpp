/*
 * Keeps one two-word state that next() reads and steps, that the jumps advance in bulk, and that
 * callers can save or replace.
 */
#include "random.h"

static uint64_t s[2] = {12, 424};

static inline uint64_t rotl(const uint64_t x, int k)
{
    // k must lie in 1 to 63, as a shift by 64 is undefined.
    return (x << k) | (x >> (64 - k));
}

uint64_t next(void)
{
    const uint64_t s0 = s[0];
    uint64_t s1 = s[1];
    // The sum uses the state before the step: from {12, 424} it is 436.
    const uint64_t result = s0 + s1;

    s1 ^= s0;
    s[0] = rotl(s0, 24) ^ s1 ^ (s1 << 16);
    s[1] = rotl(s1, 37);

    return result;
}

static void jumpBy(const uint64_t polynomial[2])
{
    uint64_t s0 = 0;
    uint64_t s1 = 0;
    for (int i = 0; i < 2; i++)
        for (int b = 0; b < 64; b++) {
            if (polynomial[i] & UINT64_C(1) << b) {
                s0 ^= s[0];
                s1 ^= s[1];
            }
            // Steps for clear bits too, so bit b of word i meets the state after 64i + b steps.
            next();
        }
    s[0] = s0;
    s[1] = s1;
}

// Equivalent to 2^64 calls of next().
void jump(void)
{
    static const uint64_t JUMP[] = {0xdf900294d8f554a5, 0x170865df4b3201fc};
    jumpBy(JUMP);
}

// Equivalent to 2^96 calls of next().
void long_jump(void)
{
    static const uint64_t LONG_JUMP[] = {0xd2a98b26625eee7b, 0xdddf9b1090aa7ac1};
    jumpBy(LONG_JUMP);
}

// At least one word must be nonzero: two zeros step to two zeros.
void random_set_state(uint64_t s0, uint64_t s1)
{
    s[0] = s0;
    s[1] = s1;
}

void random_get_state(uint64_t* s0, uint64_t* s1)
{
    *s0 = s[0];
    *s1 = s[1];
}
