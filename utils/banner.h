// The usage banner every program prints: a box 68 columns wide with the
// program's name in a title row, its description and the licence notice.
#pragma once
#include <initializer_list>
#include <string>

// Builds the banner box. Each paragraph is wrapped to the box's width; an
// empty paragraph gives an empty row. Lines of a paragraph that start with
// blanks keep them (for example layouts), and "\n" forces a line break.
std::string make_banner(const char* name, std::initializer_list<const char*> paragraphs);

// Writes the banner with puts (so a newline follows it) on standard output.
void print_banner(const char* name, std::initializer_list<const char*> paragraphs);
