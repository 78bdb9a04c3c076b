// Tests of the identification operations on Windows (run under Wine).
//
// DLLName and DLLDirectory must describe the module that was actually
// loaded: checked on the instance this program imports (found beside the
// program) and on copies placed in a fresh temporary folder, under other
// names and loaded with LoadLibraryA through absolute, untidy and relative
// paths. Windows makes every loaded module's path absolute and tidy (\ as the
// separator, no . or .. components), so that is what DLLDirectory shows.
#include "tavrix.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using TextFunction = const char* (*)(void);

std::string directory_part(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string directory_of_this_program() {
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return length > 0 && length < sizeof path ? directory_part(path) : std::string();
}

// The folder's long, absolute name without a trailing separator, "" on failure.
std::string long_path(const std::string& folder) {
  char buffer[MAX_PATH * 4];
  const DWORD length = GetLongPathNameA(folder.c_str(), buffer, sizeof buffer);
  std::string path = length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Removes a folder and everything in it. Precondition: folder is not empty.
void remove_tree(const std::string& folder) {
  ASSERT_FALSE(folder.empty());
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TemporaryFolder {
  std::string path;
  TemporaryFolder() {
    char temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary) return;
    static std::atomic<int> count{0};
    const std::string folder = std::string(temporary) + "tavrix-identification-" +
                               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++);
    if (CreateDirectoryA(folder.c_str(), nullptr)) path = long_path(folder);
  }
  ~TemporaryFolder() {
    if (!path.empty()) remove_tree(path);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

// Creates every folder of the relative path below base.
void create_folders(const std::string& base, const std::string& relative) {
  std::string path = base;
  std::size_t start = 0;
  while (start < relative.size()) {
    const std::size_t end = relative.find('\\', start);
    path += "\\" + relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    CreateDirectoryA(path.c_str(), nullptr);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The library file this program imports: the module holding DLLName.
std::string linked_library_file() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&DLLName), &module))
    return "";
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string copy_library(const std::string& folder, const std::string& subfolder, const std::string& file_name) {
  create_folders(folder, subfolder);
  const std::string destination = folder + "\\" + subfolder + "\\" + file_name;
  return CopyFileA(linked_library_file().c_str(), destination.c_str(), FALSE) ? destination : "";
}

template <typename Function>
Function find_function(HMODULE module, const char* name) {
  Function function = nullptr;
  const FARPROC address = GetProcAddress(module, name);
  static_assert(sizeof(function) == sizeof(address), "function pointers alike");
  std::memcpy(&function, &address, sizeof(function));
  return function;
}

// A copy of the built library, loaded with LoadLibraryA.
struct LoadedCopy {
  HMODULE module = nullptr;
  DWORD error = 0;
  TextFunction dll_name = nullptr;
  TextFunction dll_directory = nullptr;
  TextFunction cpu_name = nullptr;

  explicit LoadedCopy(const std::string& load_path) {
    module = LoadLibraryA(load_path.c_str());
    error = GetLastError();
    if (module != nullptr) {
      dll_name = find_function<TextFunction>(module, "DLLName");
      dll_directory = find_function<TextFunction>(module, "DLLDirectory");
      cpu_name = find_function<TextFunction>(module, "CPUName");
    }
  }
  ~LoadedCopy() {
    if (module != nullptr) FreeLibrary(module);
  }
  bool complete() const { return dll_name != nullptr && dll_directory != nullptr && cpu_name != nullptr; }
  LoadedCopy(const LoadedCopy&) = delete;
  LoadedCopy& operator=(const LoadedCopy&) = delete;
};

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

TEST(Identification, LinkedInstanceIsTheOneBesideThisProgram) {
  EXPECT_STREQ(DLLName(), "Tavrix.xll");
  EXPECT_EQ(std::string(DLLDirectory()), directory_of_this_program());
  EXPECT_EQ(std::string(DLLDirectory()) + "\\" + DLLName(), linked_library_file());
  // Owned by the library: the same storage on every call.
  EXPECT_EQ(DLLName(), DLLName());
  EXPECT_EQ(DLLDirectory(), DLLDirectory());
}

struct CopyCase {
  const char* what;
  const char* subfolder;       // created inside the temporary folder
  const char* file_name;       // the copy's name
  const char* load_path;       // %T = the temporary folder; relative to it if it has no drive
  const char* expected_under;  // expected DLLDirectory below the temporary folder
};

const CopyCase copy_cases[] = {
    {"absolute path", "a", "Tavrix.xll", "%T\\a\\Tavrix.xll", "\\a"},
    {"another file name", "b", "Renamed.dll", "%T\\b\\Renamed.dll", "\\b"},
    {"nested folder with a space", "c\\d e\\f", "Tavrix.xll", "%T\\c\\d e\\f\\Tavrix.xll", "\\c\\d e\\f"},
    {"forward slashes", "g", "Tavrix.xll", "%T/g/Tavrix.xll", "\\g"},
    {"dot and doubled separators", "h", "Tavrix.xll", "%T\\.\\h\\\\.\\Tavrix.xll", "\\h"},
    {"relative path with .\\", "i", "Tavrix.xll", ".\\i\\Tavrix.xll", "\\i"},
    {"relative path", "j\\k", "Tavrix.xll", "j\\k\\Tavrix.xll", "\\j\\k"},
    {"relative path with ..", "l", "Tavrix.xll", "l\\..\\l\\Tavrix.xll", "\\l"},
};

std::string expand(const std::string& pattern, const std::string& folder) {
  const auto at = pattern.find("%T");
  return at == std::string::npos ? pattern : pattern.substr(0, at) + folder + pattern.substr(at + 2);
}

TEST(Identification, CopiesReportTheFileTheyWereLoadedFrom) {
  TemporaryFolder temporary;
  ASSERT_FALSE(temporary.path.empty());
  char original_directory[MAX_PATH * 4];
  ASSERT_GT(GetCurrentDirectoryA(sizeof original_directory, original_directory), 0u);
  for (const CopyCase& c : copy_cases) {
    SCOPED_TRACE(std::string(c.what) + ": LoadLibraryA(\"" + c.load_path + "\")");
    ASSERT_FALSE(copy_library(temporary.path, c.subfolder, c.file_name).empty()) << GetLastError();
    const std::string load_path = expand(c.load_path, temporary.path);
    // A relative path is loaded from inside the temporary folder, and the
    // working directory is put back before the first question: the answer
    // must not depend on the working directory at the time of the call.
    const bool relative = std::strncmp(c.load_path, "%T", 2) != 0;
    if (relative) {
      ASSERT_TRUE(SetCurrentDirectoryA(temporary.path.c_str()));
    }
    LoadedCopy copy(load_path);
    if (relative) {
      ASSERT_TRUE(SetCurrentDirectoryA(original_directory));
    }
    ASSERT_NE(copy.module, nullptr) << "error " << copy.error;
    ASSERT_TRUE(copy.complete());
    EXPECT_NE(copy.dll_name, &DLLName) << "LoadLibraryA gave back the linked instance, not the copy";
    EXPECT_STREQ(copy.dll_name(), c.file_name);
    EXPECT_EQ(std::string(copy.dll_directory()), temporary.path + c.expected_under);
    EXPECT_STREQ(copy.cpu_name(), CPUName());
  }
  // The linked instance is not disturbed by the copies.
  EXPECT_STREQ(DLLName(), "Tavrix.xll");
  EXPECT_EQ(std::string(DLLDirectory()), directory_of_this_program());
}

TEST(Identification, FirstCallsFromManyThreadsAgree) {
  // A fresh copy, so that the first calls really are the concurrent ones.
  TemporaryFolder temporary;
  ASSERT_FALSE(temporary.path.empty());
  const std::string file = copy_library(temporary.path, "threads", "Tavrix.xll");
  ASSERT_FALSE(file.empty()) << GetLastError();
  LoadedCopy copy(file);
  ASSERT_NE(copy.module, nullptr) << "error " << copy.error;
  ASSERT_TRUE(copy.complete());

  constexpr int thread_count = 8;
  struct Answers {
    const char* name = nullptr;
    const char* directory = nullptr;
    const char* cpu = nullptr;
  };
  std::vector<Answers> answers(thread_count);
  std::atomic<int> waiting{thread_count};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      answers[static_cast<std::size_t>(t)] = {copy.dll_name(), copy.dll_directory(), copy.cpu_name()};
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Answers& a : answers) {
    EXPECT_EQ(a.name, answers[0].name);
    EXPECT_EQ(a.directory, answers[0].directory);
    EXPECT_EQ(a.cpu, answers[0].cpu);
  }
  EXPECT_STREQ(answers[0].name, "Tavrix.xll");
  EXPECT_EQ(std::string(answers[0].directory), temporary.path + "\\threads");
  EXPECT_STREQ(answers[0].cpu, CPUName());
}

TEST(Identification, CpuNameIsAPrintableBrandString) {
  const std::string cpu = CPUName();
  EXPECT_FALSE(cpu.empty());
  EXPECT_EQ(cpu, trimmed(cpu)) << "surrounding white space in \"" << cpu << "\"";
  for (const char c : cpu) {
    EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << "unprintable byte in \"" << cpu << "\"";
  }
}

TEST(Identification, BuildConstantsAreAsConfigured) {
  EXPECT_EQ(Revision(), TAVRIX_EXPECTED_REVISION);
  EXPECT_EQ(Bitness(), 64);
  EXPECT_STREQ(BuildConfiguration(), TAVRIX_EXPECTED_CONFIGURATION);
  EXPECT_STREQ(CompilerVersion(), TAVRIX_EXPECTED_COMPILER);
}

TEST(Identification, BuildDateIsAnIsoDateNotAfterToday) {
  const std::string date = BuildDate();
  ASSERT_EQ(date.size(), 10u) << "\"" << date << "\"";
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 4 || i == 7) {
      ASSERT_EQ(date[i], '-') << "\"" << date << "\"";
    } else {
      ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << "\"" << date << "\"";
    }
  }
  // Not after today (a day's grace for the time zone of the build).
  const std::time_t tomorrow = std::time(nullptr) + 24 * 60 * 60;
  const std::tm* limit = std::gmtime(&tomorrow);
  ASSERT_NE(limit, nullptr);
  char limit_text[11];
  std::strftime(limit_text, sizeof limit_text, "%Y-%m-%d", limit);
  EXPECT_LE(date, std::string(limit_text));
  EXPECT_GE(date, std::string("2024-01-01"));
}

}  // namespace
