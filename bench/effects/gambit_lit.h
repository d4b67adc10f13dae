// The lit gambit frame step by step, beside the unlit frame on the same
// pictures: the table bench_effects prints with --gambit.
#pragma once

#include <cstdint>

// Prints the table for the set at its own detail, with 1 and 2 threads;
// fb holds a 1920 x 1080 RGB image.
void printLitGambitTable(uint8_t* fb);
