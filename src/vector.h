// A small growable array of untyped pointers. The demo keeps its timeline in
// one: a queue of Effect records (effect.h) whose front is drawn every frame.
#pragma once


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
