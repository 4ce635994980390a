// SPDX-License-Identifier: MIT
// The Windows files as the program's DOS-style file layer. The log is shared
// for reading, writing and deleting, so the tosser goes on meanwhile. The
// bulletin is written whole into a new file beside it and put in its place
// by one replacement, so a reader never sees a torn one and is never refused
// during the scan; never through a reparse point. Mandatory locks and
// sharing violations are tried again for 5 s, as a BBS that shows the
// bulletin holds it open.
#include "host/files.h"

#include <windows.h>

#include "host/refusal.h"
#include "host/signals.h"
#include "machine/dospath.h"
#include "machine/error.h"
#include "windows/bulletin_check.h"
#include "windows/file_calls.h"
#include "windows/text.h"

namespace host {

namespace {

bool HeldByAnother(DWORD e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION; }

// CreateFileW, with sharing and lock violations tried again for up to 5 s.
HANDLE OpenRetrying(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                    WhileWaiting while_waiting = {}) {
  const ULONGLONG until = GetTickCount64() + kHeldWaitMs;
  for (;;) {
    CheckPendingSignal();
    HANDLE h = CreateFileW(LongPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD e = GetLastError();
    if (!HeldByAnother(e) || GetTickCount64() >= until) return h;
    Sleep(kHeldRetryMs);
    if (while_waiting.look != nullptr) while_waiting.look(while_waiting.self);
    SetLastError(e);
  }
}

// Raises the number of the failed open of `path`: a directory is refused by
// the rule, in its words (Windows says only that access is denied).
[[noreturn]] void RaiseOpenError(DWORD e, const std::string& path, Access access) {
  if (e == ERROR_ACCESS_DENIED && IsDirectoryPath(path)) {
    RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kDirectory);
  }
  // Still held after the 5 s of tries: the refusal in the same words as on
  // every host.
  if (HeldByAnother(e)) RaiseRefusal(machine::kPermissionDenied, static_cast<int>(e), Refusal::kLocked);
  RaiseHostError(static_cast<int>(e), access);
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::string HostPathOf(std::string_view name) {
  if (name.find_first_of("\\/:") != std::string_view::npos) return std::string(name);
  std::string cwd = CurrentDirectory();
  if (cwd.empty()) return std::string(name);
  if (!cwd.ends_with('\\')) cwd += '\\';
  return cwd + std::string(name);
}

OpenFile OpenForReading(std::string_view name, WhileWaiting while_waiting) {
  OpenFile file;
  if (OpensStandardInput(name, Access::kOpenRead)) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) RaiseHostError(ERROR_INVALID_HANDLE, Access::kOpenRead);
    file.handle = HandleFor(in);
    file.owns_handle = false;
    file.dos_path = std::string(name.substr(0, 5));
    file.may_wait = GetFileType(in) != FILE_TYPE_DISK;
    return file;
  }
  const FullPath path = FindLog(name);
  file.dos_path = path.dos;
  file.host_path = path.host;
  // Never mapped, and shared every way: the tosser must always be able to
  // write, cut or rename its log.
  HANDLE h = OpenRetrying(path.host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, while_waiting);
  if (h == INVALID_HANDLE_VALUE) {
    // A refusal names the entry as it was found (its long name for a short
    // one typed), as on every host.
    try {
      RaiseOpenError(GetLastError(), path.host, Access::kOpenRead);
    } catch (machine::Error& failure) {
      if (failure.where.empty()) failure.where = path.host;
      throw;
    }
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) file.id = IdOf(info);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kDirectory);
  }
  file.may_wait = GetFileType(h) != FILE_TYPE_DISK;
  file.handle = HandleFor(h);
  return file;
}

namespace {

// The refusals of what stands at `path` now: a reparse point, a directory, a
// device, a second hard link, the read-only attribute, the log itself. Only
// its attributes are read, sharing everything: a reader is never refused.
// Returns them (0 when nothing stands there).
DWORD JudgeStanding(const std::string& path, const OpenFile& open_log) {
  HANDLE h = OpenRetrying(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return 0;  // gone meanwhile: a new one takes its name
    RaiseOpenError(e, path, Access::kOpenWrite);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  if (known && IsOpen(open_log.handle) && IdOf(info) == open_log.id) {
    RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
  }
  const Refusal refusal = known ? BulletinRefusal(info, type, false) : Refusal::kReparsePoint;
  if (refusal != Refusal::kNone) {
    RaiseRefusal(machine::kPathFileAccessError, 0, refusal, refusal == Refusal::kHardLinks ? info.nNumberOfLinks : 0);
  }
  return info.dwFileAttributes;
}

// A name beside the bulletin that no one else has chosen, different on each
// try: from the clock, the process and a count.
std::string NewName(uint64_t attempt) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 17) ^
               (attempt * 0x9E3779B97F4A7C15u);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";  // no case: one name each
  std::string name = ".nadro.bbs.";
  for (int i = 0; i < 6; ++i, x /= 36) name += kLetters[x % 36];
  return name;
}

// Creates the new file in `dir` (ending in '\\'), never through a reparse
// point; INVALID_HANDLE_VALUE with the error when the directory takes none.
HANDLE CreateBeside(const std::string& dir, std::string& path) {
  for (uint64_t attempt = 0; attempt < 64; ++attempt) {
    path = dir + NewName(attempt);
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Opens yesterday's bulletin at `path` for writing in place, sharing reading
// only, as before there was a new file beside it.
HANDLE OpenInPlace(const std::string& path, const OpenFile& open_log, OpenFile& file, WhileWaiting while_waiting) {
  HANDLE h =
      OpenRetrying(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, while_waiting);
  if (h == INVALID_HANDLE_VALUE) RaiseOpenError(GetLastError(), path, Access::kOpenWrite);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  file.id = IdOf(info);
  if (known && IsOpen(open_log.handle) && file.id == open_log.id) {
    CloseHandle(h);
    RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
  }
  const Refusal refusal = known ? BulletinRefusal(info, GetFileType(h), false) : Refusal::kReparsePoint;
  if (refusal != Refusal::kNone) {
    CloseHandle(h);
    RaiseRefusal(machine::kPathFileAccessError, 0, refusal, refusal == Refusal::kHardLinks ? info.nNumberOfLinks : 0);
  }
  return h;
}

}  // namespace

OutputFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log,
                          WhileWaiting while_waiting) {
  OpensStandardInput(name, Access::kOpenWrite);
  const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenWrite);
  if (path.dos == open_log.dos_path) RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
  OutputFile out;
  OpenFile& file = out.file;
  file.dos_path = path.dos;
  const std::string dir = path.host.substr(0, path.host.rfind('\\') + 1);
  file.host_path = EntryHostPath(path, create_name, '\\');
  out.entry = file.host_path;
  out.existed = path.exists;
  if (path.exists) JudgeStanding(file.host_path, open_log);
  std::string new_path;
  HANDLE h = CreateBeside(dir, new_path);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e != ERROR_ACCESS_DENIED || !path.exists) RaiseOpenError(e, file.host_path, Access::kOpenWrite);
    // The directory takes no new file, but yesterday's may be written.
    file.handle = HandleFor(OpenInPlace(file.host_path, open_log, file, while_waiting));
    out.in_place = true;
    return out;
  }
  file.handle = HandleFor(h);
  file.created = !path.exists;
  out.new_name = new_path;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) file.id = IdOf(info);
  return out;
}

FileCalls RealFileCalls() {
  FileCalls calls;
  calls.read = [](void*, HANDLE h, void* into, DWORD size, DWORD* n) { return ReadFile(h, into, size, n, nullptr); };
  calls.flush = [](void*, HANDLE h) { return FlushFileBuffers(h); };
  return calls;
}

size_t ReadWith(const FileCalls& calls, HANDLE handle, char* into, size_t size) {
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  // A range another program locked (LockFileEx) is tried again as a file it
  // holds is, for 5 s by the clock.
  const ULONGLONG until = GetTickCount64() + kHeldWaitMs;
  for (;;) {
    CheckPendingSignal();
    DWORD n = 0;
    if (calls.read(calls.self, handle, into, asked, &n)) return n;
    const DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;  // the writer has gone: the end
    if (e != ERROR_LOCK_VIOLATION) RaiseHostError(static_cast<int>(e), Access::kReadData);
    if (GetTickCount64() >= until) RaiseRefusal(machine::kPermissionDenied, static_cast<int>(e), Refusal::kLocked);
    Sleep(kHeldRetryMs);
  }
}

bool LogWouldWait(const OpenFile& log) {
  DWORD available = 0;
  HANDLE h = HandleOf(log.handle);
  if (!log.may_wait || GetFileType(h) != FILE_TYPE_PIPE) return false;
  return PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) && available == 0;
}

// A pipe cannot be waited for with a limit here: the read itself waits, and
// an ending event is seen between blocks.
bool WaitForLog(const OpenFile&, bool) { return true; }

void WriteAll(Handle file, const char* bytes, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(HandleOf(file), bytes, chunk, &n, nullptr)) {
      RaiseHostError(static_cast<int>(GetLastError()), Access::kWriteData);
    }
    if (n == 0) machine::Raise(machine::kDiskFull);
    bytes += n;
    size -= n;
  }
}

void WriteToStream(Stream stream, std::string_view bytes) {
  HANDLE h = GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  while (h != INVALID_HANDLE_VALUE && h != nullptr && !bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

void CutToLengthZero(Handle file) {
  HANDLE h = HandleOf(file);
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
    RaiseHostError(static_cast<int>(GetLastError()), Access::kWriteData);
  }
}

void DropOutput(OutputFile& out) {
  if (IsOpen(out.file.handle)) CloseHandle(HandleOf(out.file.handle));
  out.file.handle = {};
  if (!out.new_name.empty()) DeleteFileW(LongPath(out.new_name).c_str());
  out.new_name.clear();
}

namespace {

// Whether a replacement of `path` refused as access denied was refused by a
// reader's open handle (a BBS showing the bulletin), which is waited out as a
// sharing violation is, and not by the file's permissions: the run may open
// it for removal, or only a sharing violation keeps it from that.
bool HeldByAReader(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return true;
  }
  return HeldByAnother(GetLastError());
}

// Puts the closed new file `out.new_name` in the bulletin's place in one
// step, which either replaces yesterday's whole or leaves it as it was. A
// reader that holds yesterday's so that it cannot be replaced is waited out
// for 5 s, then it is 70.
void PutInPlace(const OutputFile& out) {
  const std::wstring entry = LongPath(out.entry), replacement = LongPath(out.new_name);
  const ULONGLONG until = GetTickCount64() + kHeldWaitMs;
  for (;;) {
    if (MoveFileExW(replacement.c_str(), entry.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD e = GetLastError();
    if (!HeldByAnother(e) && !(e == ERROR_ACCESS_DENIED && HeldByAReader(entry))) {
      RaiseHostError(static_cast<int>(e), Access::kWriteData);
    }
    if (GetTickCount64() >= until) RaiseRefusal(machine::kPermissionDenied, static_cast<int>(e), Refusal::kLocked);
    CheckPendingSignal();
    Sleep(kHeldRetryMs);
  }
}

}  // namespace

void FinishOutputWith(const FileCalls& calls, OutputFile& out) {
  if (!IsOpen(out.file.handle)) return;
  HANDLE h = HandleOf(out.file.handle);
  if (out.in_place) {
    out.file.handle = {};
    const bool flushed = !out.cut || calls.flush(calls.self, h) != 0;
    const DWORD flush_error = flushed ? 0 : GetLastError();
    CloseHandle(h);
    if (!flushed) RaiseHostError(static_cast<int>(flush_error), Access::kWriteData);
    return;
  }
  // A new file that nothing was written to replaces nothing, as yesterday's
  // written in place is left as it was.
  if (!out.cut) return DropOutput(out);
  try {
    if (!calls.flush(calls.self, h)) RaiseHostError(static_cast<int>(GetLastError()), Access::kWriteData);
    out.file.handle = {};
    CloseHandle(h);
    // What stands there now is judged again, as at the open, and its
    // attributes (hidden, archive, ...) are the new one's.
    const DWORD kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = JudgeStanding(out.entry, OpenFile{}) & kept;
    if (attributes != 0) SetFileAttributesW(LongPath(out.new_name).c_str(), attributes);
    PutInPlace(out);
  } catch (...) {
    DropOutput(out);
    throw;
  }
  out.new_name.clear();
}

void FinishOutput(OutputFile& out) { FinishOutputWith(RealFileCalls(), out); }

void Close(OpenFile& file) {
  if (IsOpen(file.handle) && file.owns_handle) CloseHandle(HandleOf(file.handle));
  file.handle = {};
}

}  // namespace host
