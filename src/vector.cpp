/*
 * Keeps a growable array of untyped pointers, doubled when full and halved when a quarter full, so
 * that adds and deletes in turn do not resize it each time. vector_init must come first. The items
 * stay the caller's: none is freed here.
 */
#include "vector.h"

#include <cstdio>
#include <cstdlib>

void vector_init(vector* v)
{
    v->capacity = 4;
    v->total = 0;
    v->items = (void**)malloc(sizeof(void*) * v->capacity);
    if (!v->items) {
        fputs("out of memory for the effect queue\n", stderr);
        exit(1);
    }
}

int vector_total(vector* v)
{
    return v->total;
}

// On failure the old array and capacity stay as they were.
void vector_resize(vector* v, int capacity)
{
    void** items = (void**)realloc(v->items, sizeof(void*) * capacity);
    if (items) {
        v->items = items;
        v->capacity = capacity;
    }
}

void vector_add(vector* v, void* item)
{
    if (v->capacity == v->total)
        vector_resize(v, v->capacity * 2);
    // A failed growth drops the item rather than writing past the array.
    if (v->total < v->capacity)
        v->items[v->total++] = item;
}

void vector_set(vector* v, int index, void* item)
{
    if (index >= 0 && index < v->total)
        v->items[index] = item;
}

void* vector_get(vector* v, int index)
{
    if (index >= 0 && index < v->total)
        return v->items[index];
    return nullptr;
}

void vector_delete(vector* v, int index)
{
    if (index < 0 || index >= v->total)
        return;

    v->items[index] = nullptr;
    // Moves the later items down one place, which keeps their order and leaves the last slot null.
    for (int i = index; i < v->total - 1; i++) {
        v->items[i] = v->items[i + 1];
        v->items[i + 1] = nullptr;
    }
    v->total--;

    // With a capacity of 16, dropping to 4 items shrinks it to 8. The test for zero keeps the
    // capacity from reaching 0.
    if (v->total > 0 && v->total == v->capacity / 4)
        vector_resize(v, v->capacity / 2);
}

void vector_free(vector* v)
{
    free(v->items);
}
