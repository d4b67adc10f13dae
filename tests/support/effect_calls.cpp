/*
 * Looks the effect up by name and returns its length.
 */
#include "support/effect_calls.h"

#include "effect_library.h"

float gambitLength(void)
{
    return findEffect("gambit")->length;
}
