// The one way a program of the suite fails: a message on standard error and
// a fixed exit status. Every status the suite uses is named here.
#pragma once
#include <cstddef>
#include <cstdio>
#include <stdexcept>

inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_USAGE = 1;      // too few arguments, bad argument
inline constexpr int STATUS_OPEN = 2;       // input (or output) file cannot be opened or read
inline constexpr int STATUS_NO_NODE = 3;    // the node named on the command line does not exist
inline constexpr int STATUS_NO_BIN_COUNT = 3;   // assort_w: linear binning without a valid bin count
inline constexpr int STATUS_NO_BIN_FACTOR = 4;  // assort_w: exponential binning without a valid factor
inline constexpr int STATUS_FIT_INPUT = 3;  // tailgauge: the values cannot be opened or read
inline constexpr int STATUS_NO_FIT = 4;     // tailgauge: no values, or none to start the fit from
inline constexpr int STATUS_WRITE = 5;      // standard output (or the output file) cannot be written
inline constexpr int STATUS_NOMEM = 6;      // memory cannot be allocated
inline constexpr int STATUS_MALFORMED = 7;  // malformed input line
inline constexpr int STATUS_STACK = 17;     // the integer stack cannot grow
inline constexpr int STATUS_EMPTY_DISTR = 18;  // a draw from a cumulative distribution with no entries

// "Error in <src> at line <line> -- Exiting!!!" and status 7. `src` is the
// library source as the build records it, `line` the line of the check.
[[noreturn]] void fatal_input_line(const char* src, int line);

// The same message, followed (in a program) by the line that tells the user
// where and why: "<prog>: input line <input_line>: <reason>". Outside a
// program (no name set) only the first line is printed.
[[noreturn]] void fatal_input_line(const char* src, int line, unsigned long long input_line,
                                   const char* reason);

// A line drawn on standard error that a fatal message must erase first
// (the progress indicator registers its eraser while it is on the screen).
// erase_status_line() calls it, if one is set.
void set_status_line_eraser(void (*eraser)());
void erase_status_line();

// The program's name, for messages that name it; run_main sets it before
// the body runs. Null in code that runs the library without run_main.
void set_program_name(const char* name);
const char* program_name();

// A reader that maps its input file calls this first. Should the file
// shrink under the mapping (another process truncating it), touching a
// page past its new end raises SIGBUS; the handler installed here ends the
// run with "Error reading input: the file shrank while it was read --
// Exiting!!!" and STATUS_OPEN, as a failed read would, instead of a crash.
void end_run_on_mapped_input_fault();

// Every exit of this file after a fatal message goes through here: when it
// is set, the function is called with the status first. Null in the
// programs. A harness that runs the library in process (the fuzz targets)
// sets it to a function that throws, to take control back with the
// message printed and the status known; it must not return (if it does,
// the process exits as usual).
extern void (*fatal_exit_hook)(int status);

// The exit after a fatal message printed elsewhere: the hook, if set, then
// std::exit(status).
[[noreturn]] void fatal_exit(int status);

// Message for a label that is negative or does not fit in 31 bits, naming
// the input line and the label as written; status 7.
[[noreturn]] void fatal_bad_label(unsigned long long input_line, const char* text,
                                  std::size_t len, bool negative);

// A value that is not a finite number (nan, inf, or beyond the range of a
// double), naming the input line and the value as written; status 7.
[[noreturn]] void fatal_nonfinite_value(unsigned long long input_line, const char* text,
                                        std::size_t len);

// A graph with more adjacency entries than 32-bit offsets can hold; status 7.
[[noreturn]] void fatal_too_many_entries(unsigned long long entries);

// "Cannot allocate memory for <what> (<bytes> bytes) -- Exiting!!!", status 6.
[[noreturn]] void fatal_nomem(const char* what, unsigned long long bytes);

// Opens `path` with `mode`. On failure, and also when the path names a
// directory, passes "Error opening file <path>" to perror and exits with
// `status`. The message is built without any fixed-size buffer.
FILE* openfile_or_exit(const char* path, const char* mode, int status);

// The input named on a command line: standard input for exactly "-",
// otherwise the file opened with openfile_or_exit(arg, "r", STATUS_OPEN).
FILE* open_input(const char* arg);

// open_input with `status` for both kinds of failure: a file that cannot be
// opened, and a read error on the stream returned, standard input included
// (reported as "Error opening file -" by fatal_read_error). open_input(arg)
// is this with STATUS_OPEN.
FILE* open_input(const char* arg, int status);

// Same message and status for a stream that opened but cannot be read; the
// name and status are those given to openfile_or_exit ("-" and 2 for
// standard input). `err` is the errno of the failed read.
[[noreturn]] void fatal_read_error(FILE* f, int err);

// The optional output file of a generator (<filout>): "-" is standard
// output; any other name is opened for reading and writing, created when
// it does not exist, but not yet truncated, so that a run refused by a
// later check leaves an existing file as it was. On failure "Error opening
// file <path>" goes to perror and the process ends with STATUS_OPEN. The
// stream is remembered, so that finish checks it as it checks standard
// output.
FILE* open_output(const char* path);

// Called once the run is accepted, before anything is written: empties the
// file of open_output when `f` is that file and a regular file (a device or
// a pipe is left alone). Nothing for any other stream. A failure ends the
// process with the write-error message and STATUS_WRITE.
void begin_output(FILE* f);

// Flushes `f` and ends the process with STATUS_WRITE and a message when
// anything written to it was lost (a full disk, /dev/full).
void check_output(FILE* f);

// Flushes and checks standard output, the file of open_output if there is
// one, and standard error (results such as per-node listings go there too;
// when it cannot be written no message can be, and the status alone tells),
// then exits with `status` (through fatal_exit, so that the hook sees an
// exit after a message printed by its caller).
[[noreturn]] void finish(int status);

// Runs a program's body: catches an allocation failure that no named check
// caught (message and STATUS_NOMEM), then checks that standard output was
// written and exits with the body's status.
//
// Two arguments of Unix habit are answered here when they stand alone:
// "--help" runs the body without arguments, so that it prints its usage
// text, and ends with status 0; "--version" prints "PROG (Plexus)
// VERSION" and ends with status 0. `name` is the program's name (the
// build defines PLEXUS_PROGRAM for each program's sources).
//
// Before the body runs, PLEXUS_THREADS is checked (threads.h): a value that
// is not a thread count ends the run with `threads_status`, before anything
// is written.
#ifndef PLEXUS_PROGRAM
#define PLEXUS_PROGRAM nullptr
#endif
int run_main(int argc, char** argv, int (*body)(int, char**), const char* name = PLEXUS_PROGRAM,
             int threads_status = STATUS_USAGE);

// v.resize(n), or the out-of-memory exit naming `what`.
template <class V>
void resize_or_die(V& v, std::size_t n, const char* what);

// v.push_back(x), growing the array by doubling; when the larger array
// cannot be had, the out-of-memory exit naming `what` and its size.
template <class V, class T>
void push_back_or_die(V& v, T&& x, const char* what);

#include <new>
#include <utility>
// Runs grow(); when it cannot have its memory, the out-of-memory exit
// naming `what` and `bytes`.
template <class F>
void grow_or_die(F&& grow, const char* what, unsigned long long bytes) {
  try {
    grow();
  } catch (const std::bad_alloc&) {
    fatal_nomem(what, bytes);
  } catch (const std::length_error&) {
    fatal_nomem(what, bytes);
  }
}

template <class V>
void resize_or_die(V& v, std::size_t n, const char* what) {
  grow_or_die([&] { v.resize(n); }, what, (unsigned long long)n * sizeof(typename V::value_type));
}

template <class V, class T>
void push_back_or_die(V& v, T&& x, const char* what) {
  if (v.size() == v.capacity()) {
    const std::size_t want = v.capacity() ? 2 * v.capacity() : 16;
    grow_or_die([&] { v.reserve(want); }, what,
                (unsigned long long)want * sizeof(typename V::value_type));
  }
  v.push_back(std::forward<T>(x));
}
