// SPDX-License-Identifier: MIT
/* The floor of a scan of the tosser's log: the file mapped in windows of
 * 64 MiB and its CR bytes counted 64 at a time, with AVX2 compares and a
 * popcount where the processor has them, and nothing else. bench/compare runs
 * it beside nadro: no line split can be faster than this. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>

__attribute__((target("avx2,popcnt"))) static uint64_t CountAvx2(const char* p, size_t n) {
  const __m256i cr = _mm256_set1_epi8('\r');
  uint64_t count = 0;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256((const __m256i*)(p + i));
    const __m256i b = _mm256_loadu_si256((const __m256i*)(p + i + 32));
    const uint64_t bits = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr)) |
                          (uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)) << 32;
    count += (uint64_t)__builtin_popcountll(bits);
  }
  for (; i < n; ++i) count += p[i] == '\r';
  return count;
}
#endif

static uint64_t CountPlain(const char* p, size_t n) {
  uint64_t count = 0;
  for (size_t i = 0; i < n; ++i) count += p[i] == '\r';
  return count;
}

int main(int argc, char** argv) {
  int fd;
  struct stat st;
  if (argc != 2 || (fd = open(argv[1], O_RDONLY)) < 0 || fstat(fd, &st) != 0) {
    fprintf(stderr, "usage: floor FILE\n");
    return 2;
  }
  uint64_t (*count)(const char*, size_t) = CountPlain;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) count = CountAvx2;
#endif
  const off_t window = (off_t)64 << 20;
  uint64_t crs = 0;
  for (off_t at = 0; at < st.st_size; at += window) {
    const size_t n = (size_t)(st.st_size - at < window ? st.st_size - at : window);
    const char* p = mmap(NULL, n, PROT_READ, MAP_PRIVATE, fd, at);
    if (p == MAP_FAILED) {
      perror(argv[1]);
      return 1;
    }
    crs += count(p, n);
    munmap((void*)p, n);
  }
  printf("%llu\n", (unsigned long long)crs);
  return 0;
}
