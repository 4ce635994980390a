// SPDX-License-Identifier: MIT
// Loaded before the C library (LD_PRELOAD): every other call of the look-ups
// of the run's names (opendir, stat, lstat, fstatat, openat) fails with EINTR
// before it is made, as on FUSE and NFS mounts that let signals interrupt.
// An interrupted call is no failure: the run must repeat it.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/stat.h>

static int calls;

// Whether this call is one to interrupt.
static int Interrupt(void) { return ++calls % 2 == 1; }

DIR* opendir(const char* name) {
  static DIR* (*real)(const char*);
  if (real == NULL) real = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
  if (Interrupt()) {
    errno = EINTR;
    return NULL;
  }
  return real(name);
}

int stat(const char* path, struct stat* st) {
  static int (*real)(const char*, struct stat*);
  if (real == NULL) real = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "stat");
  if (Interrupt()) {
    errno = EINTR;
    return -1;
  }
  return real(path, st);
}

int lstat(const char* path, struct stat* st) {
  static int (*real)(const char*, struct stat*);
  if (real == NULL) real = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "lstat");
  if (Interrupt()) {
    errno = EINTR;
    return -1;
  }
  return real(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  static int (*real)(int, const char*, struct stat*, int);
  if (real == NULL) real = (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
  if (Interrupt()) {
    errno = EINTR;
    return -1;
  }
  return real(dir, path, st, flags);
}

int openat(int dir, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (Interrupt()) {
    errno = EINTR;
    return -1;
  }
  return real(dir, path, flags, mode);
}
