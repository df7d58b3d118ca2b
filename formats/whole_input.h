// The whole of an input stream in memory, for the programs that need all
// of it before they can write anything.
#pragma once
#include <cstdio>
#include <vector>

// The bytes of `f` from its current position to its end, read with read(2)
// in blocks of 1 MB (files and pipes alike; a file's size is taken from
// fstat first). A read error ends the process with the open-failure
// message; memory that runs out, with the out-of-memory exit.
std::vector<char> read_whole(FILE* f);
