// SPDX-License-Identifier: MIT
// Loaded before the C library (LD_PRELOAD): makes a second name for a file
// at the very moment the run opens it for use, as another user racing the
// run could, so that a test meets that moment every time. With
// SECOND_NAME=NAME, the first openat of NAME that opens it for use (not
// O_PATH: the walk's look-up holds entries so) first links NAME to
// NAME.second in the same directory.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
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
