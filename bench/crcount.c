// SPDX-License-Identifier: MIT
/* The plainest fast line count for a tosser's log: CR bytes found with
 * memchr in 128 KiB reads. bench/compare runs it beside nadro. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char buf[1 << 17];
  unsigned long long n = 0;
  int fd;
  ssize_t r;
  if (argc != 2 || (fd = open(argv[1], O_RDONLY)) < 0) {
    fprintf(stderr, "usage: crcount FILE\n");
    return 2;
  }
  while ((r = read(fd, buf, sizeof buf)) > 0) {
    for (const char* p = buf; (p = memchr(p, '\r', (size_t)(buf + r - p))) != NULL; ++p) ++n;
  }
  printf("%llu\n", n);
  return 0;
}
