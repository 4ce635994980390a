// SPDX-License-Identifier: MIT
// The Windows files as the program's DOS-style file layer. The log is shared
// for reading, writing and deleting, so the tosser goes on meanwhile; the
// bulletin is shared for reading only, never followed through a reparse
// point, and cut only when its first block is written. Mandatory locks and
// sharing violations are tried again for a while, as a BBS that shows the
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

// A sharing or lock violation is tried again this often, for this long.
constexpr DWORD kRetryMs = 100;
constexpr int kRetries = 50;

// CreateFileW, with sharing and lock violations tried again for up to 5 s.
HANDLE OpenRetrying(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    CheckPendingSignal();
    HANDLE h = CreateFileW(LongPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD e = GetLastError();
    if ((e != ERROR_SHARING_VIOLATION && e != ERROR_LOCK_VIOLATION) || attempt == kRetries) return h;
    Sleep(kRetryMs);
  }
}

// Raises the number of the failed open of `path`: a directory is refused by
// the rule, in its words (Windows says only that access is denied).
[[noreturn]] void RaiseOpenError(DWORD e, const std::string& path, Access access) {
  if (e == ERROR_ACCESS_DENIED && IsDirectoryPath(path)) {
    RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kDirectory);
  }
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

OpenFile OpenForReading(std::string_view name) {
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
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) RaiseOpenError(GetLastError(), path.host, Access::kOpenRead);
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

OpenFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log) {
  OpensStandardInput(name, Access::kOpenWrite);
  const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenWrite);
  if (path.dos == open_log.dos_path) RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
  OpenFile file;
  file.dos_path = path.dos;
  file.host_path = path.exists ? path.host : path.host.substr(0, path.host.rfind('\\') + 1) + std::string(create_name);
  // The reparse point itself, never what it points to; a new bulletin is
  // created only where nothing stands.
  HANDLE h = OpenRetrying(file.host_path, GENERIC_WRITE, FILE_SHARE_READ, path.exists ? OPEN_EXISTING : CREATE_NEW,
                          FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) RaiseOpenError(GetLastError(), file.host_path, Access::kOpenWrite);
  file.created = !path.exists;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  file.id = IdOf(info);
  if (known && IsOpen(open_log.handle) && file.id == open_log.id) {
    CloseHandle(h);
    RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
  }
  const Refusal refusal = known ? BulletinRefusal(info, GetFileType(h), file.created) : Refusal::kReparsePoint;
  if (refusal != Refusal::kNone) {
    CloseHandle(h);
    RaiseRefusal(machine::kPathFileAccessError, 0, refusal, refusal == Refusal::kHardLinks ? info.nNumberOfLinks : 0);
  }
  file.handle = HandleFor(h);
  return file;
}

FileCalls RealFileCalls() {
  FileCalls calls;
  calls.read = [](void*, HANDLE h, void* into, DWORD size, DWORD* n) { return ReadFile(h, into, size, n, nullptr); };
  calls.flush = [](void*, HANDLE h) { return FlushFileBuffers(h); };
  return calls;
}

size_t ReadWith(const FileCalls& calls, HANDLE handle, char* into, size_t size) {
  CheckPendingSignal();
  DWORD n = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (calls.read(calls.self, handle, into, asked, &n)) return n;
  const DWORD e = GetLastError();
  if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;  // the writer has gone: the end
  RaiseHostError(static_cast<int>(e), Access::kReadData);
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

void CloseOutputWith(const FileCalls& calls, OutputFile& out) {
  if (!IsOpen(out.file.handle)) return;
  HANDLE h = HandleOf(out.file.handle);
  out.file.handle = {};
  const bool flushed = !out.cut || calls.flush(calls.self, h) != 0;
  const DWORD flush_error = flushed ? 0 : GetLastError();
  CloseHandle(h);
  if (!flushed) RaiseHostError(static_cast<int>(flush_error), Access::kWriteData);
}

void CloseOutput(OutputFile& out) { CloseOutputWith(RealFileCalls(), out); }

void Close(OpenFile& file) {
  if (IsOpen(file.handle) && file.owns_handle) CloseHandle(HandleOf(file.handle));
  file.handle = {};
}

}  // namespace host
