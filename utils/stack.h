// stack: a last-in-first-out container of signed 32-bit integers that grows
// ten slots at a time. The cycle enumerator keeps its current path on it.
#pragma once
#include <cstddef>
#include <cstdio>

// The record is provided by the owner and filled in by stack_create. There
// is no destroy operation: the owner releases `items` with std::free and
// then the record. The stack never shrinks.
struct stack {
  int capacity;  // slots allocated for `items`
  int top;       // index of the topmost element; -1 when empty
  int* items;    // the elements, bottom at index 0
};

// capacity 10, top -1, items a new block of 10 slots. If even that block
// cannot be allocated the process ends with the message of stack_push and
// status 17 (STATUS_STACK), as for any other growth of the stack.
void stack_create(stack* s);

// Pushes v, growing `capacity` by 10 first when the stack is full. When the
// slots cannot grow, writes "Unable to allocate more memory in
// stack:stack_push... Exiting!\n" on standard error and ends the process
// with status 17. Amortised constant time (see stack.cpp).
void stack_push(stack* s, int v);

// Empty stack: returns -1 and leaves *v untouched. Otherwise stores the
// topmost element in *v, removes it and returns 0.
int stack_pop(stack* s, int* v);

// 1 when the stack holds no element, otherwise 0.
int stack_empty(const stack* s);

// The number of elements, top + 1.
int stack_size(const stack* s);

// Writes the elements from the top down to the bottom, each as "%d " (a
// blank after every number), then one newline; an empty stack writes only
// the newline.
void stack_dump(const stack* s, FILE* f);

// The function through which the slots are (re)allocated, std::realloc by
// default. Tests replace it with one that fails to reach the exit path.
extern void* (*stack_realloc_fn)(void* block, std::size_t bytes);
