// SPDX-License-Identifier: MIT
// Tests of the identification operations, on Linux and on Windows (under Wine).
//
// DLLName and DLLDirectory must describe the file the library was actually
// loaded from: checked on the instance this program links (found beside the
// program: its $ORIGIN run path on Linux, the program's folder on Windows) and
// on copies placed in fresh temporary folders, under other names and loaded
// through absolute, untidy and relative paths. The platform's loading,
// folders and paths are tavrix/tests/support/library_loader.h; where the two
// platforms answer differently (Windows makes every loaded module's path
// absolute and tidy, Linux keeps the path as it was opened), the table of
// cases says both.
#include "library_loader.h"
#include "tavrix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::path_separator;
using text_function = const char* (*)(void);

// The path with every '/' as the platform's separator.
std::string native(std::string path) {
  for (char& c : path)
    if (c == '/') c = path_separator;
  return path;
}

// A copy of the built library, loaded with the platform's loader.
struct loaded_copy {
  void* library = nullptr;
  std::string error;
  text_function dll_name = nullptr;
  text_function dll_directory = nullptr;
  text_function cpu_name = nullptr;

  explicit loaded_copy(const std::string& path) {
    library = test_support::load_library(path);
    if (library == nullptr) {
      error = test_support::load_error();
      return;
    }
    dll_name = test_support::find_function<text_function>(library, "DLLName");
    dll_directory = test_support::find_function<text_function>(library, "DLLDirectory");
    cpu_name = test_support::find_function<text_function>(library, "CPUName");
  }
  ~loaded_copy() {
    if (library != nullptr) test_support::unload_library(library);
  }
  bool complete() const { return dll_name != nullptr && dll_directory != nullptr && cpu_name != nullptr; }
  loaded_copy(const loaded_copy&) = delete;
  loaded_copy& operator=(const loaded_copy&) = delete;
};

// The library file this program links: the one holding DLLName.
std::string linked_library_file() { return test_support::file_holding(reinterpret_cast<const void*>(&DLLName)); }

// Precondition: subfolder uses '/'. A copy of the linked library as folder/subfolder/file_name, "" on failure.
std::string copy_library(const std::string& folder, const std::string& subfolder, const std::string& file_name) {
  const std::string destination = folder + path_separator + native(subfolder) + path_separator + file_name;
  if (!test_support::create_folders(folder, native(subfolder))) return "";
  return test_support::copy_file(linked_library_file(), destination) ? destination : "";
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

TEST(Identification, LinkedInstanceIsTheOneBesideThisProgram) {
  EXPECT_STREQ(DLLName(), "Tavrix.xll");
  EXPECT_EQ(std::string(DLLDirectory()), test_support::directory_of_this_program());
  EXPECT_EQ(std::string(DLLDirectory()) + path_separator + DLLName(), linked_library_file());
  // Owned by the library: the same storage on every call.
  EXPECT_EQ(DLLName(), DLLName());
  EXPECT_EQ(DLLDirectory(), DLLDirectory());
}

struct copy_case {
  const char* what;
  const char* subfolder;               // created inside the temporary folder, '/' as the separator
  const char* file_name;               // the copy's name
  const char* load_path;               // %T = the temporary folder; relative to it without %T
  bool as_written;                     // load_path as written; else each '/' is the platform's separator
  const char* expected_under;          // DLLDirectory below the temporary folder, '/' as the separator
  const char* expected_under_windows;  // where Windows differs (it tidies the path); null: the same
};

const copy_case copy_cases[] = {
    {"absolute path", "a", "Tavrix.xll", "%T/a/Tavrix.xll", false, "/a", nullptr},
    {"another file name", "b", "Renamed.dll", "%T/b/Renamed.dll", false, "/b", nullptr},
    {"nested folder with a space", "c/d e/f", "Tavrix.xll", "%T/c/d e/f/Tavrix.xll", false, "/c/d e/f", nullptr},
    {"forward slashes", "g", "Tavrix.xll", "%T/g/Tavrix.xll", true, "/g", nullptr},
    {"dot and doubled separators", "h", "Tavrix.xll", "%T/./h//./Tavrix.xll", false, "/h", nullptr},
    {"relative path with ./", "i", "Tavrix.xll", "./i/Tavrix.xll", false, "/i", nullptr},
    {"relative path", "j/k", "Tavrix.xll", "j/k/Tavrix.xll", false, "/j/k", nullptr},
    {"relative path with ..", "l", "Tavrix.xll", "l/../l/Tavrix.xll", false, "/l", nullptr},
    {"a run path's ..", "m/bin", "Tavrix.xll", "%T/m/bin/../bin/Tavrix.xll", false, "/m/bin", nullptr},
};

std::string expand(const std::string& pattern, const std::string& folder) {
  const auto at = pattern.find("%T");
  return at == std::string::npos ? pattern : pattern.substr(0, at) + folder + pattern.substr(at + 2);
}

std::string expected_under(const copy_case& c) {
#if defined(_WIN32)
  if (c.expected_under_windows != nullptr) return native(c.expected_under_windows);
#endif
  return native(c.expected_under);
}

TEST(Identification, CopiesReportTheFileTheyWereLoadedFrom) {
  test_support::temporary_folder temporary;
  ASSERT_FALSE(temporary.path.empty());
  const std::string original_directory = test_support::current_directory();
  ASSERT_FALSE(original_directory.empty());
  for (const copy_case& c : copy_cases) {
    SCOPED_TRACE(std::string(c.what) + ": loading \"" + c.load_path + "\"");
    ASSERT_FALSE(copy_library(temporary.path, c.subfolder, c.file_name).empty());
    const std::string load_path = expand(c.as_written ? c.load_path : native(c.load_path), temporary.path);
    // A relative path is loaded from inside the temporary folder, and the
    // working directory is put back before the first question: the answer
    // must not depend on the working directory at the time of the call.
    const bool relative = std::strncmp(c.load_path, "%T", 2) != 0;
    if (relative) {
      ASSERT_TRUE(test_support::change_directory(temporary.path));
    }
    loaded_copy copy(load_path);
    if (relative) {
      ASSERT_TRUE(test_support::change_directory(original_directory));
    }
    ASSERT_NE(copy.library, nullptr) << copy.error;
    ASSERT_TRUE(copy.complete());
    EXPECT_NE(copy.dll_name, &DLLName) << "the loader gave back the linked instance, not the copy";
    EXPECT_STREQ(copy.dll_name(), c.file_name);
    EXPECT_EQ(std::string(copy.dll_directory()), temporary.path + expected_under(c));
    EXPECT_STREQ(copy.cpu_name(), CPUName());
  }
  // The linked instance is not disturbed by the copies.
  EXPECT_STREQ(DLLName(), "Tavrix.xll");
  EXPECT_EQ(std::string(DLLDirectory()), test_support::directory_of_this_program());
}

TEST(Identification, FirstCallsFromManyThreadsAgree) {
  // A fresh copy, so that the first calls really are the concurrent ones.
  test_support::temporary_folder temporary;
  ASSERT_FALSE(temporary.path.empty());
  const std::string file = copy_library(temporary.path, "threads", "Tavrix.xll");
  ASSERT_FALSE(file.empty());
  loaded_copy copy(file);
  ASSERT_NE(copy.library, nullptr) << copy.error;
  ASSERT_TRUE(copy.complete());

  constexpr int thread_count = 8;
  struct answers {
    const char* name = nullptr;
    const char* directory = nullptr;
    const char* cpu = nullptr;
  };
  std::vector<answers> answered(thread_count);
  std::atomic<int> waiting{thread_count};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      answered[static_cast<std::size_t>(t)] = {copy.dll_name(), copy.dll_directory(), copy.cpu_name()};
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const answers& a : answered) {
    EXPECT_EQ(a.name, answered[0].name);
    EXPECT_EQ(a.directory, answered[0].directory);
    EXPECT_EQ(a.cpu, answered[0].cpu);
  }
  EXPECT_STREQ(answered[0].name, "Tavrix.xll");
  EXPECT_EQ(std::string(answered[0].directory), temporary.path + path_separator + "threads");
  EXPECT_STREQ(answered[0].cpu, CPUName());
}

TEST(Identification, CpuNameIsTheProcessorBrandString) {
  const std::string cpu = CPUName();
  EXPECT_FALSE(cpu.empty());
  EXPECT_EQ(cpu, trimmed(cpu)) << "surrounding white space in \"" << cpu << "\"";
  for (const char c : cpu) {
    EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << "unprintable byte in \"" << cpu << "\"";
  }
  // Where the system names the processor apart from the library, the names agree.
  std::string system_name;
  if (!test_support::system_processor_name(system_name)) return;
  if (system_name.empty()) GTEST_SKIP() << "the system reports no processor name to compare with";
  EXPECT_EQ(cpu, system_name);
}

TEST(Identification, BuildConstantsAreAsConfigured) {
  EXPECT_EQ(Revision(), TAVRIX_EXPECTED_REVISION);
  EXPECT_EQ(Bitness(), 64);
  EXPECT_STRNE(BuildConfiguration(), "");
  EXPECT_STREQ(BuildConfiguration(), TAVRIX_EXPECTED_CONFIGURATION);
  EXPECT_STRNE(CompilerVersion(), "");
  if (std::strlen(TAVRIX_EXPECTED_COMPILER) > 0) {
    EXPECT_STREQ(CompilerVersion(), TAVRIX_EXPECTED_COMPILER);
  }
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

TEST(Identification, BuildDateIsAnIsoCalendarDateNotAfterToday) {
  const std::string date = BuildDate();
  ASSERT_EQ(date.size(), 10u) << "\"" << date << "\"";
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 4 || i == 7) {
      ASSERT_EQ(date[i], '-') << "\"" << date << "\"";
    } else {
      ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << "\"" << date << "\"";
    }
  }
  const int year = std::stoi(date.substr(0, 4));
  const int month = std::stoi(date.substr(5, 2));
  const int day = std::stoi(date.substr(8, 2));
  const int month_length[] = {31, is_leap_year(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  ASSERT_GE(month, 1) << date;
  ASSERT_LE(month, 12) << date;
  EXPECT_GE(day, 1) << date;
  EXPECT_LE(day, month_length[month - 1]) << date;
  // Not after today (a day's grace for the time zone of the build).
  const std::time_t tomorrow = std::time(nullptr) + 24 * 60 * 60;
  const std::tm* const limit = std::gmtime(&tomorrow);
  ASSERT_NE(limit, nullptr);
  char limit_text[11];
  std::strftime(limit_text, sizeof limit_text, "%Y-%m-%d", limit);
  EXPECT_LE(date, std::string(limit_text));
  EXPECT_GE(year, 2024) << date;
}

}  // namespace
