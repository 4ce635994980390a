// SPDX-License-Identifier: MIT
// The built nadro.exe run end to end on Windows (under wine in CI), each run
// in a directory of its own: the rows that CI also compares with the Linux
// build, and what only Windows has (drive roots, a drive's own current
// directory, short names, a command line that is not valid UTF-16, the
// version resource). Where a log's bulletin is expected, the core computes it
// from the log's bytes, so that the run checks the Windows file layer.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/bulletin.h"
#include "kit/testutil.h"
#include "scan/lines.h"
#include "scan/tally.h"

namespace {

namespace fs = std::filesystem;

// nadro.exe beside this test's own program.
std::string Nadro() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(std::wstring(self, n)).parent_path() / "nadro.exe").string();
}

// A file of the sources (a POSIX path when built on Linux: wine's Z: drive).
std::string Source(const std::string& relative) {
  std::string root = NADRO_SOURCE_DIR;
  if (!root.empty() && root[0] == '/') root = "Z:" + root;
  return (fs::path(root) / relative).string();
}

// The status and the bulletin that the core gives `log`.
struct Expected {
  int status = 0;
  std::string bulletin;
};

Expected OfLog(const std::string& log) {
  Expected want;
  scan::TallyRecord record;
  want.status = testutil::RaisedNumber([&] { scan::ScanBytes(record, log, size_t{1} << 20); });
  if (want.status != 0) return want;
  scan::TakeSnapshot(record);
  bulletin::Bulletin b;
  b.sink = {&want.bulletin,
            [](void* into, const char* bytes, size_t size) { static_cast<std::string*>(into)->append(bytes, size); }};
  bulletin::WriteBulletin(b, record);
  bulletin::FlushBulletin(b);
  return want;
}

const std::string& SampleLog() {
  static const std::string log = testutil::ReadFile(Source("examples/pv.log"));
  return log;
}

std::string Lines(const std::string& line, int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += line + "\r\n";
  return log;
}

// What standard output must hold.
enum class Out { kNothing, kUsage, kCommandLine, kNumbered, kVersion, kHelp };
// What must be in nadro.bbs afterwards: nothing there, yesterday's, or the
// log's bulletin.
enum class Left { kNone, kYesterday, kLogsBulletin };

struct Row {
  const char* name;
  std::vector<std::string> args;
  std::string log;  // written as `log_name` when not empty
  const char* log_name = "pv.log";
  std::function<void(const std::string& dir)> setup = nullptr;
  int status = -1;  // -1: what the core gives the log
  Out out = Out::kNothing;
  Left left = Left::kLogsBulletin;
  bool yesterday = false;  // a nadro.bbs of yesterday's is there
  const char* why = "";    // in the reason line
  const std::string* input = nullptr;
};

std::string StandardOutput(Out out, int status) {
  switch (out) {
    case Out::kUsage: return testutil::kUsage;
    case Out::kCommandLine: return testutil::kCommandLineMessage;
    case Out::kNumbered: return testutil::Numbered(status);
    case Out::kVersion: return "nadro " NADRO_VERSION "\n";
    // Windows' forms only: a drive path, PIPE: with type, the manual's file.
    case Out::kHelp:
      return " \n Nadro - Needs path and file name of Palvane's log file.\n"
             "            Example :  NADRO C:\\DB\\PV.LOG\n"
             "            Input   :  type C:\\BBS\\PALVANE\\PV.LOG | nadro PIPE:\n"
             "            Manual  :  nadro.html, beside nadro.exe\n";
    case Out::kNothing: break;
  }
  return {};
}

// Writes `bytes` as the file `path` (absolute), by that very name: CON,
// nul.log and the like are files here, never devices.
void Touch(const fs::path& path, const std::string& bytes) {
  const std::wstring name = L"\\\\?\\" + path.wstring();
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path.string();
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

const std::string kYesterday = "yesterday\r\n";

void RunRow(const Row& row) {
  testutil::TempDir dir;
  if (!row.log.empty()) Touch(fs::path(dir.path) / fs::u8path(row.log_name), row.log);
  if (row.yesterday) Touch(fs::path(dir.path) / "nadro.bbs", kYesterday);
  if (row.setup) row.setup(dir.path);
  std::vector<std::string> argv{Nadro()};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  const testutil::ProcessResult got = testutil::RunProcess(argv, dir.path, row.input);
  Expected want;
  if (row.left == Left::kLogsBulletin) want = OfLog(row.log.empty() ? *row.input : row.log);
  if (row.status >= 0) want.status = row.status;
  EXPECT_EQ(got.status, want.status) << got.err;
  EXPECT_EQ(got.out, StandardOutput(row.out, want.status));
  EXPECT_NE(got.err.find(row.why), std::string::npos) << got.err;
  const fs::path bulletin = fs::path(dir.path) / "nadro.bbs";
  switch (row.left) {
    case Left::kNone: EXPECT_FALSE(fs::is_regular_file(bulletin) && fs::file_size(bulletin) > 0); break;
    case Left::kYesterday: EXPECT_EQ(testutil::ReadFile(bulletin.string()), kYesterday); break;
    case Left::kLogsBulletin:
      if (want.status == 0) {
        EXPECT_EQ(testutil::ReadFile(bulletin.string()), want.bulletin);
      }
      break;
  }
  // What the directory's removal could not remove: a read-only file, and a
  // file with a device's name, which only its full name removes.
  SetFileAttributesW(bulletin.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW((L"\\\\?\\" + (fs::path(dir.path) / fs::u8path(row.log_name)).wstring()).c_str());
}

// A row by its name, in a failure's words.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class Program : public testing::TestWithParam<Row> {};

TEST_P(Program, StatusStandardOutputAndBulletin) { RunRow(GetParam()); }

std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

const std::string kGarbage = [] {
  std::string bytes;
  testutil::Random random{0xBADC0FFEEull};
  while (bytes.size() < (1u << 20)) bytes += static_cast<char>(random.Next());
  return bytes;
}();

INSTANTIATE_TEST_SUITE_P(
    Rows, Program,
    testing::Values(
        Row{"the sample log", {"pv.log"}, SampleLog()},
        Row{"the sample log named in upper case", {"PV.LOG"}, SampleLog()},
        Row{"yesterdays bulletin replaced",
            {"pv.log"},
            SampleLog(),
            "pv.log",
            nullptr,
            -1,
            Out::kNothing,
            Left::kLogsBulletin,
            true},
        Row{"NADRO.BBS of an older setup reused",
            {"pv.log"},
            SampleLog(),
            "pv.log",
            [](const std::string& dir) { Touch(fs::path(dir) / "NADRO.BBS", kYesterday); }},
        Row{"the sample log through PIPE:",
            {"PIPE:"},
            "",
            "pv.log",
            nullptr,
            -1,
            Out::kNothing,
            Left::kLogsBulletin,
            false,
            "",
            &SampleLog()},
        Row{"no argument", {}, "", "pv.log", nullptr, 0, Out::kUsage, Left::kNone},
        Row{"version", {"--version"}, "", "pv.log", nullptr, 0, Out::kVersion, Left::kNone},
        Row{"help", {"--help"}, "", "pv.log", nullptr, 0, Out::kHelp, Left::kNone},
        Row{"help asked for as Windows asks", {"/?"}, "", "pv.log", nullptr, 0, Out::kHelp, Left::kNone},
        Row{"a name beyond ASCII found without regard to case",
            {"P\xc3\x84IV\xc3\x84.LOG"},
            SampleLog(),
            "p\xc3\xa4iv\xc3\xa4.log"},
        Row{"a network path",
            {"\\\\server\\share\\pv.log"},
            "",
            "pv.log",
            nullptr,
            76,
            Out::kCommandLine,
            Left::kYesterday,
            true,
            "a network path names no file on a drive"},
        Row{"a network path written with slashes",
            {"//server/share/pv.log"},
            "",
            "pv.log",
            nullptr,
            76,
            Out::kCommandLine,
            Left::kYesterday,
            true,
            "a network path names no file on a drive"},
        Row{"a missing log", {"missing.log"}, "", "pv.log", nullptr, 53, Out::kCommandLine, Left::kYesterday, true},
        Row{"a missing directory", {"nodir\\pv.log"}, "", "pv.log", nullptr, 76, Out::kCommandLine, Left::kNone},
        Row{"a wildcard", {"p*.log"}, "", "pv.log", nullptr, 64, Out::kCommandLine, Left::kNone},
        Row{"an unavailable device", {"SCRN:"}, "", "pv.log", nullptr, 68, Out::kCommandLine, Left::kNone},
        Row{"a directory as the log",
            {"logs"},
            "",
            "pv.log",
            [](const std::string& dir) { fs::create_directory(fs::path(dir) / "logs"); },
            75,
            Out::kNumbered,
            Left::kNone,
            false,
            "a directory, not a file"},
        Row{"the log is the bulletin",
            {"nadro.bbs"},
            "",
            "pv.log",
            nullptr,
            55,
            Out::kNumbered,
            Left::kYesterday,
            true,
            "the log and the bulletin are one file"},
        Row{"random binary garbage", {"pv.log"}, kGarbage},
        Row{"a line of 32767 bytes", {"pv.log"}, std::string(32767, 'x') + "\r\n"},
        Row{"a line of 32768 bytes",
            {"pv.log"},
            std::string(32768, 'x') + "\r\n",
            "pv.log",
            nullptr,
            5,
            Out::kNumbered,
            Left::kYesterday,
            true,
            "a line of more than 32767 bytes at line 1"},
        Row{"a figure too large",
            {"pv.log"},
            "# 1E39 messages were tossed\r\n",
            "pv.log",
            nullptr,
            6,
            Out::kNumbered,
            Left::kYesterday,
            true},
        Row{"a read-only nadro.bbs",
            {"pv.log"},
            SampleLog(),
            "pv.log",
            [](const std::string& dir) {
              SetFileAttributesW((fs::path(dir) / "nadro.bbs").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
            },
            75,
            Out::kNumbered,
            Left::kYesterday,
            true,
            "read-only"},
        Row{"nadro.bbs as a directory",
            {"pv.log"},
            SampleLog(),
            "pv.log",
            [](const std::string& dir) { fs::create_directory(fs::path(dir) / "nadro.bbs"); },
            75,
            Out::kNumbered,
            Left::kNone,
            false,
            "a directory, not a file"},
        Row{"a log named CON", {"CON"}, SampleLog(), "CON"},
        Row{"a log named nul.log", {"nul.log"}, SampleLog(), "nul.log"},
        Row{"pv.log. is not pv.log", {"pv.log."}, SampleLog(), "pv.log", nullptr, 64, Out::kCommandLine, Left::kNone},
        Row{"a long name taken whole", {"palvane-2026-december.log"}, SampleLog(), "palvane-2026-december.log"},
        Row{"a name with a blank", {"pv 2026.log"}, SampleLog(), "pv 2026.log"},
        Row{"a drive root",
            {"C:\\"},
            "",
            "pv.log",
            nullptr,
            75,
            Out::kNumbered,
            Left::kNone,
            false,
            "a directory, not a file"},
        Row{"a drive alone",
            {"C:"},
            "",
            "pv.log",
            nullptr,
            75,
            Out::kNumbered,
            Left::kNone,
            false,
            "a directory, not a file"},
        Row{"a drive and a dot",
            {"C:."},
            "",
            "pv.log",
            nullptr,
            75,
            Out::kNumbered,
            Left::kNone,
            false,
            "a directory, not a file"},
        Row{"lines of LF alone", {"pv.log"}, Lines("# 5 messages were tossed\n", 3)},
        Row{"a 1Ah first", {"pv.log"}, "\x1a# 5 messages were tossed\r\n"},
        Row{"NUL bytes only", {"pv.log"}, std::string(1 << 20, '\0')}),
    RowName);

// A new bulletin is made in the working directory, under its own name, and
// nowhere else.
TEST(Program, ANewBulletinIsMadeInTheWorkingDirectoryOnly) {
  testutil::TempDir dir;
  const fs::path run = fs::path(dir.path) / "bulletins";
  fs::create_directory(run);
  Touch(run / "pv.log", SampleLog());
  const auto got = testutil::RunProcess({Nadro(), "pv.log"}, run.string());
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(testutil::ReadFile((run / "nadro.bbs").string()), OfLog(SampleLog()).bulletin);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"bulletins"}) << "nothing beside the working directory";
}

// The BBS shows the bulletin at any hour, also while the nightly run replaces
// it: a reader that opens it as a BBS does (sharing reading and writing, not
// its removal) in a loop, during runs that replace it with two different
// logs' bulletins, finds yesterday's or today's, whole, every time. It is
// refused only in the moments of a replacement, when Windows holds the name
// for it: a few opens a run, where the bulletin written in place kept such a
// reader out for the whole run.
TEST(Program, AReaderDuringTheRunsSeesOnlyWholeBulletins) {
  testutil::TempDir dir;
  const fs::path a = fs::path(dir.path) / "a.log", b = fs::path(dir.path) / "b.log";
  Touch(a, SampleLog());
  Touch(b, "# 5 messages were tossed\r\n");
  const std::string want_a = OfLog(SampleLog()).bulletin, want_b = OfLog("# 5 messages were tossed\r\n").bulletin;
  const std::wstring bulletin = (fs::path(dir.path) / "nadro.bbs").wstring();
  ASSERT_EQ(testutil::RunProcess({Nadro(), "a.log"}, dir.path).status, 0);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, torn{0}, refused{0}, missing{0};
  std::thread reader([&] {
    char buffer[4096];
    while (!done) {
      HANDLE h = CreateFileW(bulletin.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        ++(GetLastError() == ERROR_FILE_NOT_FOUND ? missing : refused);
        continue;
      }
      std::string bytes;
      DWORD n = 0;
      while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
      CloseHandle(h);
      ++reads;
      if (bytes != want_a && bytes != want_b) ++torn;
    }
  });
  // The reader stopped and joined on every way out, a throw of the runs' too.
  struct Joined {
    std::atomic<bool>& done;
    std::thread& reader;
    ~Joined() {
      done = true;
      if (reader.joinable()) reader.join();
    }
  } joined{done, reader};
  const int runs = 30;
  int failed = 0;
  std::string why;  // the first failed run's status and words
  for (int i = 0; i < runs; ++i) {
    const auto got = testutil::RunProcess({Nadro(), i % 2 == 0 ? "b.log" : "a.log"}, dir.path);
    if (got.status != 0 && failed++ == 0) why = "status " + std::to_string(got.status) + ": " + got.err;
  }
  done = true;
  reader.join();
  std::printf("%d runs, %ld reads: %ld torn, %ld refused for a moment, %ld found none\n", runs, reads.load(),
              torn.load(), refused.load(), missing.load());
  EXPECT_EQ(failed, 0) << "a run failed, " << why;
  EXPECT_GT(reads, runs);
  EXPECT_EQ(torn, 0) << "a reader saw an empty or torn bulletin";
  EXPECT_EQ(missing, 0) << "a reader found no bulletin";
  EXPECT_LT(refused, 20 * runs) << "a reader was kept out for more than the replacements' moments";
  EXPECT_EQ(testutil::ReadFile((fs::path(dir.path) / "nadro.bbs").string()), want_a);
  size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path)) ++names;
  EXPECT_EQ(names, 3u) << "a new file was left beside the bulletin";
}

// A long name's short name, as Windows keeps it, names the file too.
TEST(Program, AShortNameNamesItsFile) {
  testutil::TempDir dir;
  const fs::path log = fs::path(dir.path) / "palvane-umnumber.log";
  Touch(log, SampleLog());
  wchar_t short_path[MAX_PATH];
  const DWORD n = GetShortPathNameW(log.wstring().c_str(), short_path, MAX_PATH);
  const std::string short_name = fs::path(std::wstring(short_path, n)).filename().string();
  if (n == 0 || short_name == "palvane-umnumber.log") GTEST_SKIP() << "this volume keeps no short names";
  const auto got = testutil::RunProcess({Nadro(), short_name}, dir.path);
  EXPECT_EQ(got.status, 0) << short_name << ": " << got.err;
  EXPECT_EQ(testutil::ReadFile((fs::path(dir.path) / "nadro.bbs").string()), OfLog(SampleLog()).bulletin);
}

// A name on another drive without a root starts from that drive's own
// current directory, as the process environment keeps it ("=Z:").
TEST(Program, ADriveRelativeNameStartsFromThatDrivesOwnDirectory) {
  testutil::TempDir run, elsewhere;
  const char run_drive = static_cast<char>(toupper(run.path[0]));
  const char other = static_cast<char>(toupper(elsewhere.path[0]));
  char drive = other;
  std::string directory = elsewhere.path;
  if (other == run_drive) {
    // Under wine the temporary directory is on C:; Z: is the host's root.
    if (run_drive == 'Z' || (GetLogicalDrives() & (1u << ('Z' - 'A'))) == 0) GTEST_SKIP() << "no second drive";
    drive = 'Z';
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    if (toupper(cwd[0]) != 'Z') GTEST_SKIP() << "the tests do not run on drive Z:";
    directory = (fs::path(cwd) / ("nadro-drive-" + std::to_string(GetCurrentProcessId()))).string();
    fs::create_directory(directory);
  }
  const fs::path sub = fs::path(directory) / "SUB";
  fs::create_directory(sub);
  Touch(sub / "PV.LOG", SampleLog());
  const std::string variable = std::string("=") + drive + ":=" + sub.string();
  const auto got =
      testutil::RunProcess({Nadro(), std::string(1, drive) + ":PV.LOG"}, run.path, nullptr, false, {variable});
  if (directory != elsewhere.path) fs::remove_all(directory);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(testutil::ReadFile((fs::path(run.path) / "nadro.bbs").string()), OfLog(SampleLog()).bulletin);
}

// A command line that is not valid UTF-16 names no file, not even the one
// whose name has U+FFFD where the lone surrogate stands: 64, nothing read.
TEST(Program, ALoneSurrogateNamesNoFile) {
  testutil::TempDir dir;
  Touch(fs::path(dir.path) / L"pv\uFFFD.log", SampleLog());
  const auto got = testutil::RunProcess({Nadro(), "pv\xED\xA0\x80.log"}, dir.path);
  EXPECT_EQ(got.status, 64) << got.err;
  EXPECT_EQ(got.out, testutil::kCommandLineMessage);
  EXPECT_FALSE(fs::exists(fs::path(dir.path) / "nadro.bbs"));
}

// Explorer's Properties show the product, its version and its licence.
TEST(Program, TheVersionResourceNamesTheProductAndItsVersion) {
  const std::wstring exe = fs::path(Nadro()).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) || length == 0) {
      return std::wstring();
    }
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"ProductName"), L"Nadro");
  EXPECT_EQ(fs::path(value(L"ProductVersion")).string(), NADRO_VERSION);
  EXPECT_NE(value(L"LegalCopyright").find(L"MIT"), std::wstring::npos);
}

}  // namespace
