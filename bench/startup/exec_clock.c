// Reads the wall clock just before exec and hands it to the started program in
// BENCH_EXEC_EPOCH_MS, so a benchmark can time a start-up from its real exec.
// usage: exec_clock PROGRAM [ARGS...]

#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: exec_clock PROGRAM [ARGS...]\n");
    return 2;
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char text[64];
  snprintf(text, sizeof text, "%.3f", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
  setenv("BENCH_EXEC_EPOCH_MS", text, 1);
  execvp(argv[1], argv + 1);
  perror("exec_clock");
  return 127;
}
