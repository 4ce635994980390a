// SPDX-License-Identifier: MIT
// Loaded before the C library (LD_PRELOAD): makes what a race with the run
// could make happen at the very moment it matters, so that a test meets that
// moment every time.
//
// SECOND_NAME=NAME: the first openat of NAME that opens it for use (not
// O_PATH: the walk's look-up holds entries so) first links NAME to
// NAME.second in the same directory, as another user could.
//
// SIGNAL_AT_WRITE=N: the first write to a file of the run's own (not a
// standard stream) is interrupted by the signal N, as a slow disk's write is
// when the signal comes: the signal is sent and the write fails with EINTR,
// having written nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int made;

int openat(int dir, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  const char* name = getenv("SECOND_NAME");
  if (!made && name != NULL && strcmp(path, name) == 0 && (flags & O_PATH) == 0) {
    char second[4096];
    snprintf(second, sizeof second, "%s.second", name);
    made = linkat(dir, path, dir, second, 0) == 0;
  }
  return real(dir, path, flags, mode);
}

static int interrupted;

ssize_t write(int fd, const void* bytes, size_t size) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* signal_number = getenv("SIGNAL_AT_WRITE");
  if (!interrupted && signal_number != NULL && fd > 2) {
    interrupted = 1;
    kill(getpid(), atoi(signal_number));
    errno = EINTR;
    return -1;
  }
  return real(fd, bytes, size);
}
