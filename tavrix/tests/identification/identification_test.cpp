// Tests of the identification operations on Linux.
//
// DLLName and DLLDirectory must describe the file the library was actually
// loaded from: checked on the instance this program links (found beside the
// program through its $ORIGIN run path) and on copies placed in fresh
// temporary folders, under other names and opened through absolute, untidy
// and relative paths.
#include "tavrix.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TextFunction = const char* (*)(void);

std::string directory_of_this_program() {
  return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TemporaryFolder {
  std::string path;
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "tavrix-identification-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path = fs::canonical(pattern).string();
    }
  }
  ~TemporaryFolder() {
    if (!path.empty()) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

// A copy of the built library, opened with dlopen.
struct LoadedCopy {
  void* handle = nullptr;
  TextFunction dll_name = nullptr;
  TextFunction dll_directory = nullptr;
  TextFunction cpu_name = nullptr;

  explicit LoadedCopy(const std::string& open_path) {
    handle = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      dll_name = reinterpret_cast<TextFunction>(dlsym(handle, "DLLName"));
      dll_directory = reinterpret_cast<TextFunction>(dlsym(handle, "DLLDirectory"));
      cpu_name = reinterpret_cast<TextFunction>(dlsym(handle, "CPUName"));
    }
  }
  ~LoadedCopy() {
    if (handle != nullptr) {
      dlclose(handle);
    }
  }
  bool complete() const { return dll_name != nullptr && dll_directory != nullptr && cpu_name != nullptr; }
  LoadedCopy(const LoadedCopy&) = delete;
  LoadedCopy& operator=(const LoadedCopy&) = delete;
};

std::string copy_library(const std::string& folder, const std::string& file_name) {
  fs::create_directories(folder);
  const std::string destination = folder + "/" + file_name;
  fs::copy_file(TAVRIX_LIBRARY_FILE, destination, fs::copy_options::overwrite_existing);
  return destination;
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) {
    return "";
  }
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The first "model name" of /proc/cpuinfo, "" when there is none.
std::string cpuinfo_model_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon != std::string::npos && trimmed(line.substr(0, colon)) == "model name") {
      return trimmed(line.substr(colon + 1));
    }
  }
  return "";
}

TEST(Identification, LinkedInstanceIsTheOneBesideThisProgram) {
  EXPECT_STREQ(DLLName(), "Tavrix.xll");
  EXPECT_EQ(std::string(DLLDirectory()), directory_of_this_program());
  // Owned by the library: the same storage on every call.
  EXPECT_EQ(DLLName(), DLLName());
  EXPECT_EQ(DLLDirectory(), DLLDirectory());
}

struct CopyCase {
  const char* what;
  const char* subfolder;       // created inside the temporary folder
  const char* file_name;       // the copy's name
  const char* open_path;       // how it is opened: %T = the temporary folder; relative to it if not absolute
  const char* expected_under;  // expected DLLDirectory below the temporary folder
};

const CopyCase copy_cases[] = {
    {"absolute path", "a", "Tavrix.xll", "%T/a/Tavrix.xll", "/a"},
    {"another file name", "b", "Renamed.dll", "%T/b/Renamed.dll", "/b"},
    {"nested folder", "c/d e/f", "Tavrix.xll", "%T/c/d e/f/Tavrix.xll", "/c/d e/f"},
    {"dot and doubled separators", "g", "Tavrix.xll", "%T/./g//./Tavrix.xll", "/g"},
    {"relative path with ./", "h", "Tavrix.xll", "./h/Tavrix.xll", "/h"},
    {"relative path", "i/j", "Tavrix.xll", "i/j/Tavrix.xll", "/i/j"},
    {"relative path with ..", "k", "Tavrix.xll", "k/../k/Tavrix.xll", "/k/../k"},
};

std::string expand(const std::string& pattern, const std::string& folder) {
  const auto at = pattern.find("%T");
  return at == std::string::npos ? pattern : pattern.substr(0, at) + folder + pattern.substr(at + 2);
}

TEST(Identification, CopiesReportTheFileTheyWereLoadedFrom) {
  TemporaryFolder temporary;
  ASSERT_FALSE(temporary.path.empty());
  const std::string original_directory = fs::current_path().string();
  for (const CopyCase& c : copy_cases) {
    SCOPED_TRACE(std::string(c.what) + ": dlopen(\"" + c.open_path + "\")");
    copy_library(temporary.path + "/" + c.subfolder, c.file_name);
    const std::string open_path = expand(c.open_path, temporary.path);
    // A relative path is opened from inside the temporary folder, and the
    // working directory is put back before the first question: the answer
    // must not depend on the working directory at the time of the call.
    const bool relative = open_path[0] != '/';
    if (relative) {
      ASSERT_EQ(chdir(temporary.path.c_str()), 0);
    }
    LoadedCopy copy(open_path);
    if (relative) {
      ASSERT_EQ(chdir(original_directory.c_str()), 0);
    }
    ASSERT_NE(copy.handle, nullptr) << dlerror();
    ASSERT_TRUE(copy.complete());
    EXPECT_NE(copy.dll_name, &DLLName) << "dlopen gave back the linked instance, not the copy";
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
  LoadedCopy copy(copy_library(temporary.path, "Tavrix.xll"));
  ASSERT_NE(copy.handle, nullptr) << dlerror();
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
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const Answers& a : answers) {
    EXPECT_EQ(a.name, answers[0].name);
    EXPECT_EQ(a.directory, answers[0].directory);
    EXPECT_EQ(a.cpu, answers[0].cpu);
  }
  EXPECT_STREQ(answers[0].name, "Tavrix.xll");
  EXPECT_EQ(std::string(answers[0].directory), temporary.path);
  EXPECT_STREQ(answers[0].cpu, CPUName());
}

TEST(Identification, CpuNameIsTheProcessorBrandString) {
  const std::string cpu = CPUName();
  EXPECT_FALSE(cpu.empty());
  EXPECT_EQ(cpu, trimmed(cpu)) << "surrounding white space in \"" << cpu << "\"";
  for (const char c : cpu) {
    EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << "unprintable byte in \"" << cpu << "\"";
  }
  const std::string model_name = cpuinfo_model_name();
  if (model_name.empty()) {
    GTEST_SKIP() << "/proc/cpuinfo has no model name to compare with";
  }
  EXPECT_EQ(cpu, model_name);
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

TEST(Identification, BuildDateIsAnIsoCalendarDate) {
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
  std::tm limit{};
  gmtime_r(&tomorrow, &limit);
  char limit_text[11];
  std::strftime(limit_text, sizeof limit_text, "%Y-%m-%d", &limit);
  EXPECT_LE(date, std::string(limit_text));
  EXPECT_GE(year, 2024) << date;
}

}  // namespace
