// SPDX-License-Identifier: MIT
// The test kit's processes on Windows: the built program run as a process of
// its own, its standard output and error captured, its input from a pipe or
// NUL. The arguments are UTF-8, in which a surrogate standing alone may be
// written as its own three bytes (ED A0 80 for U+D800), so that a test can
// hand the program a command line that is not valid UTF-16.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "kit/testutil.h"

namespace testutil {

namespace {

// UTF-8 (surrogates allowed) as UTF-16.
std::wstring WideOf(std::string_view text) {
  std::wstring wide;
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    uint32_t c = byte(0);
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < text.size()) {
      c = (c & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < text.size()) {
      c = (c & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      c = (c & 0x1F) << 6 | (byte(1) & 0x3F);
      n = 2;
    }
    if (c >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
    i += n;
  }
  return wide;
}

// One argument as the C runtime's command-line parsing gives it back.
std::wstring Quote(const std::wstring& arg) {
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

// Reads all of `h` into `into`, then closes it.
void Drain(HANDLE h, std::string& into) {
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
  CloseHandle(h);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir, const std::string* input, bool,
                         const std::vector<std::string>& environment) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write, in_read;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  if (input != nullptr) {
    // The whole input fits the pipe, so it is written before the run starts.
    HANDLE in_write;
    if (!CreatePipe(&in_read, &in_write, &inherit, static_cast<DWORD>(input->size() + 65536))) {
      throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    DWORD n = 0;
    if (!input->empty()) ::WriteFile(in_write, input->data(), static_cast<DWORD>(input->size()), &n, nullptr);
    CloseHandle(in_write);
  } else {
    in_read =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  }
  std::wstring command;
  for (const std::string& arg : argv) command += (command.empty() ? L"" : L" ") + Quote(WideOf(arg));
  // The caller's environment and `environment` after it.
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* s = strings; *s != L'\0'; s += wcslen(s) + 1) block += std::wstring(s) + L'\0';
    FreeEnvironmentStringsW(strings);
  }
  for (const std::string& variable : environment) block += WideOf(variable) + L'\0';
  block += L'\0';
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const std::wstring wide_dir = WideOf(dir);
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                     block.data(), wide_dir.c_str(), &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  CloseHandle(in_read);
  ProcessResult result;
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
  }
  std::thread err_reader(Drain, err_read, std::ref(result.err));
  Drain(out_read, result.out);
  err_reader.join();
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 999);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.status = static_cast<int>(code);
  return result;
}

}  // namespace testutil
