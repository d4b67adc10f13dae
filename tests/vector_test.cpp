/*
 * Checks how the pointer vector grows, shrinks, closes gaps and treats bad indexes. Each test
 * builds its vector with fill, compares entries by address and ends with vector_free.
 */
#include <gtest/gtest.h>

#include "vector.h"

namespace {

// Only the addresses matter; the values are never read.
int slots[16];

// Initialises the vector itself, so call it once per vector, with count at most 16.
void fill(vector* v, int count)
{
    vector_init(v);
    for (int i = 0; i < count; i++)
        vector_add(v, &slots[i]);
}

TEST(Vector, GrowsByDoublingOnlyWhenFull)
{
    vector v;
    fill(&v, 4);
    EXPECT_EQ(v.capacity, 4);
    vector_add(&v, &slots[4]);
    EXPECT_EQ(v.capacity, 8);
    EXPECT_EQ(vector_total(&v), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(vector_get(&v, i), &slots[i]);
    vector_free(&v);
}

TEST(Vector, ShrinksWhenAQuarterFull)
{
    vector v;
    fill(&v, 5); // capacity 8
    vector_delete(&v, 0);
    vector_delete(&v, 0);
    EXPECT_EQ(v.capacity, 8); // 3 entries
    vector_delete(&v, 0);     // 2 = 8 / 4
    EXPECT_EQ(v.capacity, 4);
    EXPECT_EQ(vector_total(&v), 2);
    EXPECT_EQ(vector_get(&v, 0), &slots[3]);
    EXPECT_EQ(vector_get(&v, 1), &slots[4]);
    vector_free(&v);
}

TEST(Vector, RemovingTheLastEntryNeverShrinks)
{
    vector v;
    fill(&v, 1);
    vector_delete(&v, 0);
    EXPECT_EQ(vector_total(&v), 0);
    EXPECT_EQ(v.capacity, 4);
    vector_free(&v);
}

TEST(Vector, DefaultQueueCapacities)
{
    vector v;
    fill(&v, 3);
    // Total and capacity after each removal: 2 of 4 stays, 1 = 4 / 4 halves to 2, and 0 leaves 2
    // alone.
    const int expected[][2] = {{2, 4}, {1, 2}, {0, 2}};
    for (const auto& step : expected) {
        vector_delete(&v, 0);
        EXPECT_EQ(vector_total(&v), step[0]);
        EXPECT_EQ(v.capacity, step[1]);
    }
    vector_free(&v);
}

TEST(Vector, RemovalMovesEntriesDownAndNullsTheFreedSlot)
{
    vector v;
    fill(&v, 3);
    vector_delete(&v, 0);
    // Looks at items directly, because vector_get gives null past the end and would hide a stale
    // pointer.
    EXPECT_EQ(v.items[0], &slots[1]);
    EXPECT_EQ(v.items[1], &slots[2]);
    EXPECT_EQ(v.items[2], nullptr);
    vector_free(&v);
}

TEST(Vector, IndexesOutsideTheEntriesChangeNothing)
{
    vector v;
    fill(&v, 3);
    // Index 3 is past the entries but within the capacity of 4, so the check must use the total.
    for (int index : {-1, 3, 100}) {
        EXPECT_EQ(vector_get(&v, index), nullptr) << index;
        vector_set(&v, index, &slots[9]);
        vector_delete(&v, index);
        EXPECT_EQ(vector_total(&v), 3) << index;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(vector_get(&v, i), &slots[i]) << index;
    }
    vector_set(&v, 1, &slots[9]);
    EXPECT_EQ(vector_get(&v, 1), &slots[9]);
    vector_free(&v);
}

} // namespace
