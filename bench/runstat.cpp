// Runs a command and reports its wall time, peak resident memory and exit
// status, so that the driver's own size never enters the figures: a child
// forked from a large process carries that process's resident size into
// its peak until it execs.
//
//   runstat STATFILE PROGRAM [ARGS...]
//
// Standard streams are inherited. STATFILE receives one line
// "wall_seconds maxrss_kb status", status being the exit status or 128 plus
// the signal number.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: runstat STATFILE PROGRAM [ARGS...]\n", stderr);
    return 1;
  }
  timespec t0{}, t1{};
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("runstat: fork");
    return 1;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "runstat: cannot run %s: ", argv[2]);
    std::perror(nullptr);
    _exit(127);
  }
  int st = 0;
  rusage ru{};
  while (wait4(pid, &st, 0, &ru) < 0) {
    if (errno != EINTR) {
      std::perror("runstat: wait4");
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double wall = (double)(t1.tv_sec - t0.tv_sec) + 1e-9 * (double)(t1.tv_nsec - t0.tv_nsec);
  int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  FILE* f = std::fopen(argv[1], "w");
  if (!f || std::fprintf(f, "%.6f %ld %d\n", wall, ru.ru_maxrss, status) < 0 || std::fclose(f) != 0) {
    std::perror("runstat: stat file");
    return 1;
  }
  return 0;
}
