#include "fail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "threads.h"
#include "types.h"
#include "warn.h"

void (*fatal_exit_hook)(int status) = nullptr;

void fatal_exit(int status) {
  // On a part of a pool's job the process does not end here: the status
  // travels to the calling thread (threads.h), which ends the run with it.
  if (on_worker_thread()) throw FatalOnWorker(status);
  if (fatal_exit_hook) fatal_exit_hook(status);
  std::exit(status);
}

namespace {
[[noreturn]] void leave(int status) { fatal_exit(status); }
// The same without the exit handlers, for a failed write of the results.
[[noreturn]] void leave_now(int status) {
  if (fatal_exit_hook) fatal_exit_hook(status);
  std::_Exit(status);
}
}  // namespace

namespace {
const char* the_program_name = nullptr;
}

namespace {
void (*status_line_eraser)() = nullptr;
}

void set_status_line_eraser(void (*eraser)()) { status_line_eraser = eraser; }
void erase_status_line() {
  if (status_line_eraser) status_line_eraser();
}

// Keeps the pointer, not a copy, so the string must outlive every later message.
void set_program_name(const char* name) { the_program_name = name; }
const char* program_name() { return the_program_name; }

namespace {
extern "C" void on_mapped_input_fault(int) {
  // Only async-signal-safe calls here.
  static const char msg[] = "Error reading input: the file shrank while it was read -- Exiting!!!\n";
  ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
  (void)ignored;
  _exit(STATUS_OPEN);
}
}  // namespace

void end_run_on_mapped_input_fault() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = on_mapped_input_fault;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, nullptr) == 0;
  }();
  (void)installed;
}

void fatal_input_line(const char* src, int line) {
  std::fprintf(stderr, "Error in %s at line %d -- Exiting!!!\n", src, line);
  leave(STATUS_MALFORMED);
}

void fatal_input_line(const char* src, int line, unsigned long long input_line,
                      const char* reason) {
  std::fprintf(stderr, "Error in %s at line %d -- Exiting!!!\n", src, line);
  if (the_program_name)
    std::fprintf(stderr, "%s: input line %llu: %s\n", the_program_name, input_line, reason);
  leave(STATUS_MALFORMED);
}

void fatal_bad_label(unsigned long long input_line, const char* text, std::size_t len,
                     bool negative) {
  // The precision of %.*s is an int, so the cap keeps the cast in range as well as the message
  // short. It also bounds the read, so text needs no terminating null.
  if (len > 40) len = 40;
  if (negative)
    std::fprintf(stderr, "Error at input line %llu: node label %.*s is negative -- Exiting!!!\n",
                 input_line, (int)len, text);
  else
    std::fprintf(stderr,
                 "Error at input line %llu: node label %.*s is too large (labels go from 0 to "
                 "%lld) -- Exiting!!!\n",
                 input_line, (int)len, text, (long long)MAX_LABEL);
  leave(STATUS_MALFORMED);
}

void fatal_nonfinite_value(unsigned long long input_line, const char* text, std::size_t len) {
  // For "inf\r\n" with len 5, the loop drops both line-end characters and leaves 3. The len > 0
  // test stops it on a token of white space alone.
  while (len > 0 && (text[len - 1] == ' ' || (text[len - 1] >= '\t' && text[len - 1] <= '\r')))
    --len;  // the newline and other trailing white space of the token
  if (len > 40) len = 40;
  std::fprintf(stderr,
               "Error at input line %llu: value %.*s is not a finite number -- Exiting!!!\n",
               input_line, (int)len, text);
  leave(STATUS_MALFORMED);
}

void fatal_too_many_entries(unsigned long long entries) {
  std::fprintf(stderr,
               "Error: the graph has %llu adjacency entries, more than 32-bit offsets can hold "
               "(4294967295) -- Exiting!!!\n",
               entries);
  leave(STATUS_MALFORMED);
}

void fatal_nomem(const char* what, unsigned long long bytes) {
  // A worker of the pool does not end the process: the failure travels to
  // the calling thread, which reports it here once the other parts end.
  if (on_worker_thread()) throw NomemOnWorker(what, bytes);
  erase_status_line();
  std::fprintf(stderr, "Cannot allocate memory for %s (%llu bytes) -- Exiting!!!\n", what, bytes);
  leave(STATUS_NOMEM);
}

namespace {
// The last file opened by openfile_or_exit, so that a later read failure on
// it can be reported with the same name and status.
struct OpenedInput {
  // No open stream has descriptor -1, so nothing matches before the first open is recorded.
  int fd = -1;
  std::string path;
  int status = STATUS_OPEN;
};
OpenedInput& opened() {
  static OpenedInput o;
  return o;
}

[[noreturn]] void open_failure(const char* path, int status, int err) {
  std::string msg = std::string("Error opening file ") + path;
  // Building the string may allocate and change errno, so the saved code is put back just before
  // perror reads it.
  errno = err;
  std::perror(msg.c_str());
  leave(status);
}
}  // namespace

FILE* openfile_or_exit(const char* path, const char* mode, int status) {
  FILE* f = std::fopen(path, mode);
  if (!f) open_failure(path, status, errno);
  struct stat st;
  // On Linux, fopen with "r" succeeds on a directory and only the first read fails, so the type is
  // checked here. EISDIR is passed explicitly because no call has set it.
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    open_failure(path, status, EISDIR);
  }
  OpenedInput& o = opened();
  o.fd = fileno(f);
  o.path = path;
  o.status = status;
  return f;
}

FILE* open_input(const char* arg) {
  // Leaves the record of the last opened file untouched; fatal_read_error then falls back to "-"
  // and STATUS_OPEN for standard input.
  if (std::strcmp(arg, "-") == 0) return stdin;
  return openfile_or_exit(arg, "r", STATUS_OPEN);
}

FILE* open_input(const char* arg, int status) {
  if (std::strcmp(arg, "-") != 0) return openfile_or_exit(arg, "r", status);
  OpenedInput& o = opened();
  o.fd = fileno(stdin);
  o.path.assign(1, '-');
  o.status = status;
  return stdin;
}

void fatal_read_error(FILE* f, int err) {
  const OpenedInput& o = opened();
  if (f && fileno(f) == o.fd) open_failure(o.path.c_str(), o.status, err);
  open_failure("-", STATUS_OPEN, err);
}

namespace {
FILE* output_file = nullptr;  // the stream of open_output, checked by finish
}

FILE* open_output(const char* path) {
  if (std::strcmp(path, "-") == 0) return stdout;
  // Opened as "w+" opens it (read and write, created if missing), but not
  // truncated: a run refused after this leaves the file as it was.
  const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) open_failure(path, STATUS_OPEN, errno);
  FILE* f = ::fdopen(fd, "w+");
  if (!f) {
    const int err = errno;
    ::close(fd);
    open_failure(path, STATUS_OPEN, err);
  }
  output_file = f;
  return f;
}

void begin_output(FILE* f) {
  if (f != output_file || f == nullptr) return;
  struct stat st;
  // Only a regular file has a length to cut; a device or a pipe opened by
  // name is written as it is.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (ftruncate(fileno(f), 0) != 0) {
    const int err = errno;
    erase_status_line();
    std::fprintf(stderr, "Error writing output: %s -- Exiting!!!\n", std::strerror(err));
    leave_now(STATUS_WRITE);
  }
}

void check_output(FILE* f) {
  // The ferror test catches an earlier write that failed even if this last flush succeeds.
  if (std::fflush(f) != 0 || std::ferror(f)) {
    // Saved first, since the eraser and fprintf can change errno.
    int err = errno;
    erase_status_line();
    std::fprintf(stderr, "Error writing output: %s -- Exiting!!!\n",
                 err ? std::strerror(err) : "write error");
    leave_now(STATUS_WRITE);
  }
}

void finish(int status) {
  // Standard error comes last because failures of the other two streams are reported on it.
  check_output(stdout);
  if (output_file) check_output(output_file);
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) leave_now(STATUS_WRITE);
  fatal_exit(status);
}

int run_main(int argc, char** argv, int (*body)(int, char**), const char* name,
             int threads_status) {
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (!name) {
    name = std::strrchr(argv[0], '/');
    name = name ? name + 1 : argv[0];
  }
  set_program_name(name);
  set_warn_arguments(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (Plexus) %s\n", name, PLEXUS_VERSION);
    finish(STATUS_OK);
  }
  if (!help) {
    const unsigned threads = threads_from_env(threads_status);
    if (threads) set_thread_count(threads);
  }
  int status;
  try {
    status = help ? body(1, argv) : body(argc, argv);
    if (help) status = STATUS_OK;
  } catch (const NomemOnWorker& e) {
    fatal_nomem(e.what_for, e.bytes);
  } catch (const FatalOnWorker& e) {
    erase_status_line();
    fatal_exit(e.status);
  } catch (const std::bad_alloc&) {
    erase_status_line();
    std::fputs("Cannot allocate memory -- Exiting!!!\n", stderr);
    std::_Exit(STATUS_NOMEM);
  } catch (const std::length_error&) {
    erase_status_line();
    std::fputs("Cannot allocate memory -- Exiting!!!\n", stderr);
    std::_Exit(STATUS_NOMEM);
  }
  finish(status);
}
