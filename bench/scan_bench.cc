// SPDX-License-Identifier: MIT
// Scan benchmark: generates a large, realistic tosser log and prints the
// throughput of the whole scan beside a plain reference that only counts CR
// bytes with memchr over the same file read in 1 MiB blocks, and the peak
// memory of a whole nadro run on the same log; then whole runs with no
// terminal against runs on a pseudo-terminal that the benchmark reads (the
// display attached), interleaved, with their medians.
//
//   scan_bench [--mib N] [--log PATH] [--keep] [--nadro PATH]
//     (a realistic log of N MiB is made by the generator of make_log when
//     PATH is not that size)
//   scan_bench --readings written|read-back --log PATH   the scan from mapped
//     windows against read() blocks, with the log's pages in the page cache
//     as a freshly written file has them, or as one read back from disk
//   scan_bench --paths [--mib N] [--kind KIND]   each scan path this
//     processor runs on N MiB (8 by default) of generated lines in memory
//     (the cache), interleaved rounds, medians in ns per 64 bytes
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "log_maker.h"
#include "nadro/scan_log.h"
#include "posix/log_reading.h"
#include "scan/lines.h"
#include "scan/path.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

uint64_t Reference(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  // Page-aligned, as the scan's block is: the kernel's copy is faster so.
  constexpr size_t kBlock = 1 << 20;
  char* block = static_cast<char*>(std::aligned_alloc(4096, kBlock));
  uint64_t crs = 0;
  for (ssize_t n; (n = read(fd, block, kBlock)) > 0;) {
    const char* p = block;
    const char* end = p + n;
    while ((p = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr) {
      ++crs;
      ++p;
    }
  }
  std::free(block);
  close(fd);
  return crs;
}

float Scan(const std::string& path, bool map = true) {
  const int fd = open(path.c_str(), O_RDONLY);
  scan::TallyRecord record;
  host::LogSource source = host::OpenLogSourceOf(fd, host::kDefaultBlockSize, host::kDefaultWindowSize, map);
  scan::LineScan lines = scan::MakeLineScan(record);
  nadro::ScanLog(source, lines, record);
  close(fd);
  return record.line_count;
}

struct WholeRun {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time of the run
  long peak_kib = -1;
};

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the whole program on the log in a scratch directory, as a sysop would.
WholeRun RunNadro(const std::string& nadro, const std::string& log) {
  const std::string dir = std::filesystem::temp_directory_path() / "nadro-bench-run";
  std::filesystem::create_directories(dir);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    execl(nadro.c_str(), nadro.c_str(), log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  WholeRun run;
  run.seconds = seconds(start);
  std::filesystem::remove_all(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "nadro run failed (status %d)\n", status);
    return run;
  }
  run.peak_kib = usage.ru_maxrss;
  run.cpu_seconds = CpuSeconds(usage);
  return run;
}

// The same run on a pseudo-terminal of 80 x 25 that is its controlling
// terminal, so the display is attached: everything the run shows is read and
// dropped, and a key is typed every millisecond, as a held key repeats, so
// that the three closing pauses end at once (about 2 ms each).
WholeRun RunNadroOnPty(const std::string& nadro, const std::string& log, size_t& shown) {
  const std::string dir = std::filesystem::temp_directory_path() / "nadro-bench-pty";
  std::filesystem::create_directories(dir);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(nadro.c_str(), nadro.c_str(), log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  WholeRun run;
  if (pid < 0) {
    perror("forkpty");
    return run;
  }
  char buffer[65536];
  shown = 0;
  int status = 0;
  rusage usage{};
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) shown += static_cast<size_t>(n);
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    [[maybe_unused]] const ssize_t typed = write(master, "k", 1);
  }
  run.seconds = seconds(start);
  close(master);
  std::filesystem::remove_all(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "nadro run on a pty failed (status %d)\n", status);
    return run;
  }
  run.peak_kib = usage.ru_maxrss;
  run.cpu_seconds = CpuSeconds(usage);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Puts the log's pages in the page cache as a freshly written file has them
// ("written": the log copied to LOG.written, which is then read instead) or
// as a log read back from disk has them ("read-back": dropped from the cache
// and read once). Returns the log to read.
std::string PutInCache(const std::string& log, const std::string& state) {
  if (state == "written") {
    const std::string copy = log + ".written";
    std::filesystem::copy_file(log, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }
  const int fd = open(log.c_str(), O_RDONLY);
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
  Reference(log);
  return log;
}

long FileHugePagesKib() {
  FILE* f = fopen("/proc/meminfo", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f) != nullptr) {
    if (sscanf(line, "FileHugePages: %ld kB", &kib) == 1) break;
  }
  fclose(f);
  return kib;
}

// The scan of the log from mapped windows and from read() blocks, in turn,
// with the page cache in `state`: medians of the wall time, the CPU time and
// the minor faults of each.
int CompareReadings(const std::string& given, const std::string& state, int rounds) {
  const long huge_before = FileHugePagesKib();
  const std::string log = PutInCache(given, state);
  const double size_mib = static_cast<double>(std::filesystem::file_size(log)) / (1 << 20);
  printf("%s, pages as %s (FileHugePages grew by %ld MiB)\n", log.c_str(), state.c_str(),
         (FileHugePagesKib() - huge_before) / 1024);
  printf("%-8s %8s %8s %8s %10s\n", "", "wall s", "cpu s", "MiB/s", "minflt");
  std::vector<double> wall[2], cpu[2], faults[2];
  for (int round = 0; round < rounds; ++round) {
    for (int way = 0; way < 2; ++way) {
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      const auto t = std::chrono::steady_clock::now();
      Scan(log, way == 0);
      wall[way].push_back(seconds(t));
      getrusage(RUSAGE_SELF, &after);
      cpu[way].push_back(CpuSeconds(after) - CpuSeconds(before));
      faults[way].push_back(static_cast<double>(after.ru_minflt - before.ru_minflt));
    }
  }
  for (int way = 0; way < 2; ++way) {
    printf("%-8s %8.3f %8.3f %8.0f %10.0f\n", way == 0 ? "mapped" : "read()", Median(wall[way]), Median(cpu[way]),
           size_mib / Median(wall[way]), Median(faults[way]));
  }
  printf("read()/mapped: %.2f\n", Median(wall[1]) / Median(wall[0]));
  if (log != given) std::filesystem::remove(log);
  return 0;
}

// Each scan path this processor runs, on `mib` MiB of `kind`'s lines held in
// memory: the split and the rules in 1 MiB blocks, the paths interleaved
// round by round, the medians in ns per 64 bytes. Every path's record must be
// the same.
int ComparePaths(uint64_t mib, bench::LogKind kind) {
  const std::string path = std::filesystem::temp_directory_path() / "nadro-bench-paths.log";
  bench::MakeLog(path, mib << 20, kind);
  std::string log;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    log.resize(mib << 20);
    log.resize(std::fread(log.data(), 1, log.size(), f));
    std::fclose(f);
  }
  std::filesystem::remove(path);
  std::vector<scan::ScanPath> paths;
  for (const scan::ScanPathEntry& entry : scan::kScanPaths) {
    if (scan::CanRun(entry.path)) paths.push_back(entry.path);
  }
  std::vector<std::vector<double>> ns(paths.size());
  std::vector<float> tossed(paths.size());
  for (int round = 0; round < 9; ++round) {
    for (size_t i = 0; i < paths.size(); ++i) {
      scan::TallyRecord record;
      const auto t = std::chrono::steady_clock::now();
      scan::ScanBytes(record, log, size_t{1} << 20, paths[i]);
      ns[i].push_back(seconds(t) * 1e9 / (static_cast<double>(log.size()) / 64));
      tossed[i] = record.total_tossed;
    }
  }
  printf("%llu MiB of generated lines in memory, 9 interleaved rounds, medians:\n",
         static_cast<unsigned long long>(mib));
  for (size_t i = 0; i < paths.size(); ++i) {
    printf("  %-9s %6.2f ns per 64 bytes\n", std::string(scan::NameOf(paths[i])).c_str(), Median(ns[i]));
    if (tossed[i] != tossed[0]) {
      fprintf(stderr, "scan_bench: the %s path's record differs\n", std::string(scan::NameOf(paths[i])).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = 1024;
  std::string log;
  std::string nadro = (std::filesystem::absolute(argv[0]).parent_path() / "nadro").string();
  bool keep = false;
  std::string readings;  // a page-cache state: compare the two readings in it
  bool paths = false;
  bench::LogKind kind = bench::LogKind::kRealistic;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--paths") {
      paths = true;
    } else if (a == "--kind" && i + 1 < argc && bench::LogKindNamed(argv[i + 1], kind)) {
      ++i;
    } else if (a == "--mib" && i + 1 < argc) {
      mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--log" && i + 1 < argc) {
      log = argv[++i];
    } else if (a == "--nadro" && i + 1 < argc) {
      nadro = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--readings" && i + 1 < argc) {
      readings = argv[++i];
    } else {
      fprintf(stderr,
              "usage: scan_bench [--mib N] [--log PATH] [--keep] [--nadro PATH] | --readings written|read-back --log "
              "PATH | --paths [--mib N] [--kind KIND]\n");
      return 2;
    }
  }
  if (paths) return ComparePaths(mib == 1024 ? 8 : mib, kind);
  if (log.empty()) log = std::filesystem::temp_directory_path() / "nadro-bench.log";
  if (!readings.empty()) return CompareReadings(log, readings, 9);
  if (!std::filesystem::exists(log) || std::filesystem::file_size(log) != mib << 20) {
    printf("generating %llu MiB log at %s\n", static_cast<unsigned long long>(mib), log.c_str());
    bench::MakeLog(log, mib << 20, bench::LogKind::kRealistic);
  }
  const double size_mib = static_cast<double>(std::filesystem::file_size(log)) / (1 << 20);
  Reference(log);  // warm the page cache
  double best_ref = 1e9, best_scan = 1e9;
  uint64_t crs = 0;
  float lines = 0;
  for (int round = 0; round < 3; ++round) {
    auto t = std::chrono::steady_clock::now();
    crs = Reference(log);
    best_ref = std::min(best_ref, seconds(t));
    t = std::chrono::steady_clock::now();
    lines = Scan(log);
    best_scan = std::min(best_scan, seconds(t));
  }
  printf("log: %.0f MiB, %llu CR bytes, line_count %.7g\n", size_mib, static_cast<unsigned long long>(crs),
         static_cast<double>(lines));
  printf("reference (memchr CR count, 1 MiB blocks): %8.0f MiB/s\n", size_mib / best_ref);
  printf("scan (ScanLog, whole rules):               %8.0f MiB/s\n", size_mib / best_scan);
  printf("ratio scan/reference:                      %8.2f\n", best_ref / best_scan);
  WholeRun best;
  for (int round = 0; round < 3; ++round) {
    const WholeRun run = RunNadro(nadro, log);
    if (run.peak_kib < 0) return 1;
    if (best.peak_kib < 0 || run.seconds < best.seconds) best = run;
  }
  printf("whole nadro run (a fresh process):         %8.0f MiB/s\n", size_mib / best.seconds);
  printf("peak memory of a whole nadro run:          %8.2f MiB\n", static_cast<double>(best.peak_kib) / 1024.0);
  std::vector<double> wall_plain, cpu_plain, wall_shown, cpu_shown;
  size_t shown = 0;
  for (int round = 0; round < 7; ++round) {
    const WholeRun plain = RunNadro(nadro, log);
    const WholeRun on_pty = RunNadroOnPty(nadro, log, shown);
    if (plain.peak_kib < 0 || on_pty.peak_kib < 0) return 1;
    wall_plain.push_back(plain.seconds);
    cpu_plain.push_back(plain.cpu_seconds);
    wall_shown.push_back(on_pty.seconds);
    cpu_shown.push_back(on_pty.cpu_seconds);
  }
  printf("whole run, no terminal (median of 7):      %8.3f s wall, %6.3f s cpu\n", Median(wall_plain),
         Median(cpu_plain));
  printf("whole run, display on a pty (median of 7): %8.3f s wall, %6.3f s cpu, %zu bytes shown\n", Median(wall_shown),
         Median(cpu_shown), shown);
  printf("display/no terminal:                       %8.3f wall, %6.3f cpu\n", Median(wall_shown) / Median(wall_plain),
         Median(cpu_shown) / Median(cpu_plain));
  if (!keep) std::filesystem::remove(log);
  return 0;
}
