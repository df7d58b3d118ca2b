#include "stack.h"

#include <charconv>
#include <climits>
#include <cstdlib>

#include "fail.h"

void* (*stack_realloc_fn)(void* block, std::size_t bytes) = std::realloc;

namespace {

constexpr int kStep = 10;

[[noreturn]] void fail_growth() {
  erase_status_line();
  std::fputs("Unable to allocate more memory in stack:stack_push... Exiting!\n", stderr);
  fatal_exit(STATUS_STACK);
}

// The block behind `items` is larger than `capacity` slots whenever the
// schedule allows: `capacity` follows the steps of ten (10, 20, 30, ...),
// while the block doubles (10, 20, 40, 80, ... slots), so that a path of
// millions of nodes costs a logarithmic number of reallocations instead of
// one per ten pushes. The block size is a function of `capacity` alone, so
// the record needs no extra field.
std::size_t block_slots(long long capacity) {
  std::size_t slots = kStep;
  while ((long long)slots < capacity) slots *= 2;
  return slots;
}

}  // namespace

void stack_create(stack* s) {
  s->capacity = kStep;
  s->top = -1;
  s->items = (int*)stack_realloc_fn(nullptr, kStep * sizeof(int));
  if (!s->items) fail_growth();
}

void stack_push(stack* s, int v) {
  if (s->top == s->capacity - 1) {
    if (s->capacity > INT_MAX - kStep) fail_growth();
    std::size_t have = block_slots(s->capacity);
    std::size_t want = block_slots((long long)s->capacity + kStep);
    if (want != have) {
      int* grown = (int*)stack_realloc_fn(s->items, want * sizeof(int));
      if (!grown) fail_growth();
      s->items = grown;
    }
    s->capacity += kStep;
  }
  s->items[++s->top] = v;
}

int stack_pop(stack* s, int* v) {
  if (s->top < 0) return -1;
  *v = s->items[s->top--];
  return 0;
}

int stack_empty(const stack* s) { return s->top < 0 ? 1 : 0; }

int stack_size(const stack* s) { return s->top + 1; }

void stack_dump(const stack* s, FILE* f) {
  // Formatted in blocks: one write per few thousand numbers, not one per
  // number, with the bytes of fprintf(f, "%d ", ...).
  char buf[8192];
  std::size_t n = 0;
  for (int i = s->top; i >= 0; --i) {
    if (sizeof buf - n < 16) {
      std::fwrite(buf, 1, n, f);
      n = 0;
    }
    n = (std::size_t)(std::to_chars(buf + n, buf + sizeof buf, s->items[i]).ptr - buf);
    buf[n++] = ' ';
  }
  buf[n++] = '\n';
  std::fwrite(buf, 1, n, f);
}
