// Identification on Windows (run under Wine from Linux): DLLName and
// DLLDirectory come from the module that was actually loaded, for the
// instance this program imports (found beside the program) and for a copy
// under another name in a fresh temporary folder, opened with LoadLibraryA.
// A plain program: it prints what it finds and exits with 1 on any mismatch.
#include "tavrix.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifndef TAVRIX_EXPECTED_COMPILER
#  define TAVRIX_EXPECTED_COMPILER ""
#endif

namespace {

int failures = 0;

void check(bool ok, const char* what, const std::string& actual, const std::string& expected) {
  if (!ok) {
    ++failures;
    std::printf("FAILED %s: got \"%s\", expected \"%s\"\n", what, actual.c_str(), expected.c_str());
  }
}

void check_equal(const char* what, const std::string& actual, const std::string& expected) {
  check(actual == expected, what, actual, expected);
}

std::string directory_part(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string this_program_directory() {
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return length > 0 && length < sizeof path ? directory_part(path) : std::string();
}

bool surrounded_by_space(const std::string& text) {
  return text.empty() || text.front() == ' ' || text.back() == ' ';
}

using TextFunction = const char* (*)(void);

template <typename Function>
Function find_function(HMODULE module, const char* name) {
  // GetProcAddress returns a generic function pointer; cast it through void*.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void check_copy(const std::string& library) {
  char temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof temporary, temporary);
  check(length > 0 && length < sizeof temporary, "GetTempPathA", "", "a folder");
  if (length == 0 || length >= sizeof temporary) {
    return;
  }
  const std::string folder = std::string(temporary) + "tavrix-identification-" + std::to_string(GetCurrentProcessId());
  const std::string subfolder = folder + "\\copy";
  const std::string copy = subfolder + "\\Copied.xll";
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA(subfolder.c_str(), nullptr);
  const bool copied = CopyFileA(library.c_str(), copy.c_str(), FALSE) != 0;
  check(copied, "CopyFileA", library, copy);
  HMODULE module = copied ? LoadLibraryA(copy.c_str()) : nullptr;
  check(module != nullptr, "LoadLibraryA", copy, "a module");
  if (module != nullptr) {
    const TextFunction name = find_function<TextFunction>(module, "DLLName");
    const TextFunction directory = find_function<TextFunction>(module, "DLLDirectory");
    check(name != nullptr && directory != nullptr, "GetProcAddress", "", "DLLName, DLLDirectory");
    check(name != &DLLName, "copy is a module of its own", "", "");
    if (name != nullptr && directory != nullptr) {
      std::printf("copy: DLLName      %s\ncopy: DLLDirectory %s\n", name(), directory());
      check_equal("copy's DLLName", name(), "Copied.xll");
      check_equal("copy's DLLDirectory", directory(), subfolder);
    }
    FreeLibrary(module);
  }
  DeleteFileA(copy.c_str());
  RemoveDirectoryA(subfolder.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

int main() {
  std::printf("DLLName            %s\n", DLLName());
  std::printf("DLLDirectory       %s\n", DLLDirectory());
  std::printf("CPUName            %s\n", CPUName());
  std::printf("CompilerVersion    %s\n", CompilerVersion());
  std::printf("BuildDate          %s\n", BuildDate());
  std::printf("BuildConfiguration %s\n", BuildConfiguration());
  std::printf("Revision           %d\n", Revision());
  std::printf("Bitness            %d\n", Bitness());

  check_equal("DLLName", DLLName(), "Tavrix.xll");
  check_equal("DLLDirectory", DLLDirectory(), this_program_directory());
  check(!surrounded_by_space(CPUName()), "CPUName", CPUName(), "a trimmed brand string");
  if (std::strlen(TAVRIX_EXPECTED_COMPILER) > 0) {
    check_equal("CompilerVersion", CompilerVersion(), TAVRIX_EXPECTED_COMPILER);
  }
  check(std::strlen(CompilerVersion()) > 0, "CompilerVersion", CompilerVersion(), "non-empty");
  check(std::strlen(BuildDate()) == 10 && BuildDate()[4] == '-' && BuildDate()[7] == '-', "BuildDate", BuildDate(),
        "YYYY-MM-DD");
  check(std::strlen(BuildConfiguration()) > 0, "BuildConfiguration", BuildConfiguration(), "non-empty");
  check(Bitness() == 64, "Bitness", std::to_string(Bitness()), "64");
  check(Revision() >= 0, "Revision", std::to_string(Revision()), ">= 0");
  check_copy(std::string(DLLDirectory()) + "\\" + DLLName());

  std::printf("%s\n", failures == 0 ? "all identification checks passed" : "identification checks FAILED");
  return failures == 0 ? 0 : 1;
}
