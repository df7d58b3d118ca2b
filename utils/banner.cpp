/*
 * Builds a box of asterisks around a centred title and word-wrapped paragraphs, and prints it to
 * standard output. Each paragraph is split at its newlines, each piece is wrapped into rows, and
 * each row is padded and bordered. All steps append to one string, so the order of calls is the
 * order of rows. The string ends without a newline, which puts supplies.
 */
#include "banner.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {
constexpr int kWidth = 68;          // the whole box
constexpr int kText = kWidth - 6;   // "** " + text + " **"

void add_row(std::string& out, std::string_view text) {
  out += "** ";
  out += text;
  // text must fit in kText columns: the subtraction is unsigned, so a longer one would wrap to a
  // huge padding count.
  out.append(kText - text.size(), ' ');
  out += " **\n";
}

// Greedy word wrap of one line of text into rows of at most kText columns.
void add_wrapped(std::string& out, std::string_view line) {
  std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) {
    add_row(out, "");
    return;
  }
  std::string row(line.substr(0, indent));
  std::size_t pos = indent;
  bool row_has_word = false;
  while (pos < line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(pos, end - pos);
    std::size_t need = row.size() + (row_has_word ? 1 : 0) + word.size();
    if (row_has_word && need > (std::size_t)kText) {
      add_row(out, row);
      row.assign(indent, ' ');  // continuation rows keep the paragraph's indent
      row_has_word = false;
    }
    if (row_has_word) row += ' ';
    // A word too long for a fresh row is cut at the border: after an indent of 2, its first 60
    // characters are kept.
    row += word.substr(0, kText - row.size());
    row_has_word = true;
    pos = line.find_first_not_of(' ', end);
    if (pos == std::string_view::npos) break;
  }
  add_row(out, row);
}
}  // namespace

std::string make_banner(const char* name, std::initializer_list<const char*> paragraphs) {
  std::string out(kWidth, '*');
  out += '\n';
  add_row(out, "");
  std::string title = std::string("-*- ") + name + " -*-";
  // For triad_w the title has 15 characters, so 23 spaces go before it and add_row pads 24 after
  // it.
  std::size_t left = (kText - title.size()) / 2;
  add_row(out, std::string(left, ' ') + title);
  add_row(out, "");
  for (const char* p : paragraphs) {
    std::string_view para(p);
    std::size_t start = 0;
    while (true) {
      std::size_t nl = para.find('\n', start);
      add_wrapped(out, para.substr(start, nl == std::string_view::npos ? nl : nl - start));
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  add_row(out, "");
  add_wrapped(out, "Copyright (C) 2026 The Plexus developers.");
  add_wrapped(out,
              "Free software under the MIT licence: you may use, copy, modify and share it; "
              "it comes WITHOUT ANY WARRANTY. See the file LICENSE.");
  add_row(out, "");
  out.append(kWidth, '*');
  return out;
}

void print_banner(const char* name, std::initializer_list<const char*> paragraphs) {
  std::puts(make_banner(name, paragraphs).c_str());
}
