// SPDX-License-Identifier: MIT
// A small file system for the tests: the files of a backing directory, with
// faults injected where a disk (or a network file system) would fail them.
//
//   FAULTFS_BACKING=DIR [FAULTFS_FAIL_READ_FROM=OFFSET] [FAULTFS_FAIL_TRUNCATE=ERRNO]
//   [FAULTFS_FAIL_WRITE=ERRNO] [FAULTFS_FAIL_FSYNC=ERRNO] [FAULTFS_FAIL_FLUSH=ERRNO]
//   [FAULTFS_FAIL_CREATE=ERRNO] [FAULTFS_FAIL_RENAME=ERRNO] [FAULTFS_WRITE_DELAY_MS=MS] faultfs MOUNTPOINT
//
// A read that reaches OFFSET or beyond fails with EIO, through read() and
// through a mapping alike (the kernel's page cache asks this file system for
// the pages). A truncation to a length, a write, an fsync, a flush (what close()
// reports), a file's creation and a rename fail with the errno given (EINTR for
// ever, if that is the one). A
// write takes MS milliseconds, as a slow disk's. The file system mounts, goes
// into the background and serves until it is unmounted.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* backing;
static long long fail_read_from = -1;
static int fail_truncate, fail_write, fail_fsync, fail_flush, fail_create, fail_rename, write_delay_ms;

static void Backed(char* out, const char* path) { snprintf(out, PATH_MAX, "%s%s", backing, path); }

static int Result(int r) { return r < 0 ? -errno : r; }

static int DoGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  char p[PATH_MAX];
  Backed(p, path);
  return Result(lstat(p, st));
}

static int DoReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                     enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  char p[PATH_MAX];
  Backed(p, path);
  DIR* d = opendir(p);
  if (d == NULL) return -errno;
  for (struct dirent* e; (e = readdir(d)) != NULL;) fill(buf, e->d_name, NULL, 0, 0);
  closedir(d);
  return 0;
}

static int DoOpen(const char* path, struct fuse_file_info* fi) {
  char p[PATH_MAX];
  Backed(p, path);
  const int fd = open(p, fi->flags & ~O_TRUNC);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int DoCreate(const char* path, mode_t mode, struct fuse_file_info* fi) {
  if (fail_create != 0) return -fail_create;
  char p[PATH_MAX];
  Backed(p, path);
  const int fd = open(p, fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int DoRead(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  if (fail_read_from >= 0 && (long long)(offset + (off_t)size) > fail_read_from) return -EIO;
  const ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int DoWrite(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  if (write_delay_ms > 0) usleep((useconds_t)write_delay_ms * 1000);
  if (fail_write != 0) return -fail_write;
  const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int DoTruncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fail_truncate != 0) return -fail_truncate;
  if (fi != NULL) return Result(ftruncate((int)fi->fh, size));
  char p[PATH_MAX];
  Backed(p, path);
  return Result(truncate(p, size));
}

static int DoFlush(const char* path, struct fuse_file_info* fi) {
  (void)path, (void)fi;
  return fail_flush != 0 ? -fail_flush : 0;
}

static int DoFsync(const char* path, int datasync, struct fuse_file_info* fi) {
  (void)path, (void)datasync;
  if (fail_fsync != 0) return -fail_fsync;
  return Result(fsync((int)fi->fh));
}

static int DoRelease(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int DoUnlink(const char* path) {
  char p[PATH_MAX];
  Backed(p, path);
  return Result(unlink(p));
}

static int DoRename(const char* from, const char* to, unsigned int flags) {
  if (fail_rename != 0) return -fail_rename;
  if (flags != 0) return -EINVAL;
  char f[PATH_MAX], t[PATH_MAX];
  Backed(f, from);
  Backed(t, to);
  return Result(rename(f, t));
}

static int DoChown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
  (void)fi;
  char p[PATH_MAX];
  Backed(p, path);
  return Result(lchown(p, uid, gid));
}

static int DoChmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  (void)fi;
  char p[PATH_MAX];
  Backed(p, path);
  return Result(chmod(p, mode));
}

static int DoUtimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi) {
  (void)fi;
  char p[PATH_MAX];
  Backed(p, path);
  return Result(utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW));
}

static long long Number(const char* name, long long otherwise) {
  const char* value = getenv(name);
  return value != NULL && *value != '\0' ? strtoll(value, NULL, 10) : otherwise;
}

int main(int argc, char** argv) {
  backing = getenv("FAULTFS_BACKING");
  if (backing == NULL || argc != 2) {
    fprintf(stderr, "usage: FAULTFS_BACKING=DIR [FAULTFS_FAIL_...=...] faultfs MOUNTPOINT\n");
    return 2;
  }
  fail_read_from = Number("FAULTFS_FAIL_READ_FROM", -1);
  write_delay_ms = (int)Number("FAULTFS_WRITE_DELAY_MS", 0);
  fail_truncate = (int)Number("FAULTFS_FAIL_TRUNCATE", 0);
  fail_write = (int)Number("FAULTFS_FAIL_WRITE", 0);
  fail_fsync = (int)Number("FAULTFS_FAIL_FSYNC", 0);
  fail_flush = (int)Number("FAULTFS_FAIL_FLUSH", 0);
  fail_create = (int)Number("FAULTFS_FAIL_CREATE", 0);
  fail_rename = (int)Number("FAULTFS_FAIL_RENAME", 0);
  static const struct fuse_operations ops = {
      .getattr = DoGetattr,
      .unlink = DoUnlink,
      .rename = DoRename,
      .chmod = DoChmod,
      .chown = DoChown,
      .truncate = DoTruncate,
      .open = DoOpen,
      .read = DoRead,
      .write = DoWrite,
      .flush = DoFlush,
      .release = DoRelease,
      .fsync = DoFsync,
      .readdir = DoReaddir,
      .create = DoCreate,
      .utimens = DoUtimens,
  };
  // Single-threaded: each fault is met in order. The mount point must be free.
  char* fuse_argv[] = {argv[0], "-s", "-o", "default_permissions", argv[1], NULL};
  return fuse_main(5, fuse_argv, &ops, NULL);
}
