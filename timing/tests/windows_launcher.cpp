// SPDX-License-Identifier: MIT
// timing_launcher.exe: starts a Windows program with a chosen argv[0], the
// way a Windows shell or gnuplot's `system` would start it, and hands back its
// whole 32-bit exit code. Used by the timing tests under Wine, where starting
// a program from Linux always gives it its own full path as argv[0] and only
// the low byte of its exit code.
//
//   timing_launcher.exe <exit code file> <program> <argv0> [argument ...]
//
// The program inherits this process's standard handles and environment. Its
// exit code goes, as a signed decimal, into <exit code file>, and this process
// exits with the same code. A launcher failure exits with 125 and writes no file.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cassert>
#include <cstdio>
#include <string>

namespace {

// One command-line word quoted so that the C runtime's argument parser gives
// it back unchanged: in double quotes, with the backslashes before a quote
// (embedded or closing) doubled and embedded quotes escaped.
// Precondition: word is NUL-free.
std::string quoted(const std::string& word) {
  assert(word.find('\0') == std::string::npos);
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      result.append(2 * backslashes + 1, '\\');
    } else {
      result.append(backslashes, '\\');
    }
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, '\\');
  return result + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: timing_launcher.exe <exit code file> <program> <argv0> [argument ...]\n");
    return 125;
  }
  std::string command_line = quoted(argv[3]);
  for (int k = 4; k < argc; ++k) command_line += " " + quoted(argv[k]);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // Wine, on a loaded machine, now and then fails to start a process with
  // ERROR_INTERNAL_ERROR (1359) and starts it on a second try: that error alone is
  // tried again, a few times and silently (the tests read the program's standard
  // error), before the launcher gives up.
  constexpr int attempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessA(argv[2], &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == attempts) {
      std::fprintf(stderr, "timing_launcher.exe: cannot start %s (error %lu)\n", argv[2], error);
      return 125;
    }
    Sleep(200 * attempt);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 125;
  const BOOL known = GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!known) {
    std::fprintf(stderr, "timing_launcher.exe: no exit code for %s (error %lu)\n", argv[2], GetLastError());
    return 125;
  }
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr || std::fprintf(file, "%ld\n", static_cast<long>(static_cast<LONG>(exit_code))) < 0 ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "timing_launcher.exe: cannot write %s\n", argv[1]);
    return 125;
  }
  return static_cast<int>(exit_code);
}
