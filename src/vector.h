// A small growable array of untyped pointers. The demo keeps its timeline in
// one: a queue of Effect records whose front is drawn every frame.
#pragma once

#include <cstdint>

struct vector {
    void** items;
    int capacity;
    int total;
};

void vector_init(vector* v);
int vector_total(vector* v);
void vector_add(vector* v, void* item);
void vector_set(vector* v, int index, void* item);
void* vector_get(vector* v, int index);
void vector_delete(vector* v, int index);
void vector_free(vector* v);
void vector_resize(vector* v, int capacity);

// One timeline entry: func(seconds since it became the front, framebuffer) is
// called once per frame for at most `length` seconds.
struct Effect {
    float length;
    void (*func)(float seconds, uint8_t* fb);
};
