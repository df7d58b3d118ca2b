/*
 * Checks a growing stack of ints by calling its functions and reading its capacity, top and items
 * fields directly. The ordinary tests follow values through push, pop and dump, and watch the
 * capacity rise in steps of ten. The failure cases run in child processes, because a failed growth
 * ends the program. They replace the global allocation hook stack_realloc_fn there, so the change
 * does not reach the other tests.
 */
#include "stack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fail.h"

namespace {

std::string dump(const stack& s) {
  char* text = nullptr;
  std::size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  stack_dump(&s, f);
  // Closing the stream is what makes text and len final, so it must come before the string is
  // built. The buffer then belongs to the caller and needs free.
  std::fclose(f);
  std::string out(text, len);
  std::free(text);
  return out;
}

// Frees whatever array the stack ends up with, since growth can move it. Do not copy an Owned:
// both copies would free the same items.
struct Owned {
  stack s;
  Owned() { stack_create(&s); }
  ~Owned() { std::free(s.items); }
};

TEST(Stack, CreatePushPopDump) {
  Owned o;
  stack& s = o.s;
  EXPECT_EQ(s.capacity, 10);
  EXPECT_EQ(s.top, -1);
  EXPECT_EQ(stack_empty(&s), 1);
  EXPECT_EQ(stack_size(&s), 0);
  EXPECT_EQ(dump(s), "\n");

  int v = 99;
  EXPECT_EQ(stack_pop(&s, &v), -1);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(s.top, -1);

  stack_push(&s, 3);
  EXPECT_EQ(s.items[0], 3);  // the push after a failed pop lands at index 0
  stack_push(&s, 5);
  stack_push(&s, 7);
  EXPECT_EQ(stack_size(&s), 3);
  EXPECT_EQ(stack_empty(&s), 0);
  EXPECT_EQ(dump(s), "7 5 3 \n");

  for (int want : {7, 5, 3}) {
    EXPECT_EQ(stack_pop(&s, &v), 0);
    EXPECT_EQ(v, want);
  }
  EXPECT_EQ(stack_empty(&s), 1);
  EXPECT_EQ(stack_pop(&s, &v), -1);
  EXPECT_EQ(v, 3);
}

TEST(Stack, GrowsTenSlotsAtATime) {
  Owned o;
  stack& s = o.s;
  std::vector<int> seen;  // capacity after each push
  for (int i = 0; i < 45; ++i) {
    stack_push(&s, i - 20);
    seen.push_back(s.capacity);
  }
  // Growth happens on the push that finds the stack full: i = 9 still sees 10 slots, i = 10 sees
  // 20.
  for (int i = 0; i < 45; ++i) EXPECT_EQ(seen[i], (i / 10 + 1) * 10) << "push " << i + 1;
  EXPECT_EQ(s.capacity, 50);
  EXPECT_EQ(stack_size(&s), 45);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(s.items[i], i - 20);

  // Popping never shrinks; refilling uses the slots already there.
  int v;
  while (stack_pop(&s, &v) == 0) {
  }
  EXPECT_EQ(s.capacity, 50);
  for (int i = 0; i < 50; ++i) stack_push(&s, i);
  EXPECT_EQ(s.capacity, 50);
  stack_push(&s, 50);
  EXPECT_EQ(s.capacity, 60);
}

TEST(Stack, DumpsNegativeAndExtremeValuesAndLongStacks) {
  Owned o;
  stack& s = o.s;
  // Written as a subtraction because 2147483648 alone does not fit in an int.
  stack_push(&s, -2147483647 - 1);
  stack_push(&s, 2147483647);
  stack_push(&s, 0);
  stack_push(&s, -1);
  EXPECT_EQ(dump(s), "-1 0 2147483647 -2147483648 \n");

  // More numbers than one output block holds.
  Owned big;
  std::string want;
  for (int i = 0; i < 100000; ++i) stack_push(&big.s, i * 7919 - 123456789);
  for (int i = 99999; i >= 0; --i) want += std::to_string(i * 7919 - 123456789) + " ";
  want += "\n";
  EXPECT_EQ(dump(big.s), want);
}

TEST(Stack, DeepPathOfTenMillionNodes) {
  Owned o;
  const int n = 10000000;
  for (int i = 0; i < n; ++i) stack_push(&o.s, i);
  EXPECT_EQ(stack_size(&o.s), n);
  // n is a multiple of ten, so the last push fills the last slot exactly and no spare block is
  // added.
  EXPECT_EQ(o.s.capacity, n);
  int v = -1;
  long long sum = 0;
  while (stack_pop(&o.s, &v) == 0) sum += v;
  EXPECT_EQ(sum, (long long)n * (n - 1) / 2);
}

void* refuse(void*, std::size_t) { return nullptr; }

void grow_refused() {
  stack s;
  stack_create(&s);
  for (int i = 0; i < 10; ++i) stack_push(&s, i);  // fills the first ten slots
  // Installed after the first ten pushes, so that creation succeeds and only the growth is
  // refused.
  stack_realloc_fn = refuse;
  stack_push(&s, 10);  // the eleventh push needs to grow
  // Reached only if the push returns; status 0 then makes the death test fail.
  std::exit(0);
}

void create_refused() {
  stack_realloc_fn = refuse;
  stack s;
  stack_create(&s);
  std::exit(0);
}

void grow_past_int_max() {
  static int slot[1];
  // The stack is full, with top one below capacity, and ten more slots would pass the largest int
  // by 5. The one-element array does not match that capacity, so the push must fail before it
  // touches items.
  stack s{2147483647 - 5, 2147483647 - 6, slot};
  stack_push(&s, 1);
  std::exit(0);
}

TEST(StackDeathTest, GrowthFailureExitsWithStatus17) {
  const char* msg = "^Unable to allocate more memory in stack:stack_push\\.\\.\\. Exiting!\n$";
  EXPECT_EXIT(grow_refused(), testing::ExitedWithCode(STATUS_STACK), msg);
  EXPECT_EXIT(create_refused(), testing::ExitedWithCode(STATUS_STACK), msg);
  // A stack already at the largest capacity the record can count fails the
  // same way instead of wrapping around.
  EXPECT_EXIT(grow_past_int_max(), testing::ExitedWithCode(STATUS_STACK), msg);
}

}  // namespace
