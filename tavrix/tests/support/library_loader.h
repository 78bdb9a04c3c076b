// SPDX-License-Identifier: MIT
// The one place where the tests' dealings with the operating system differ
// between Linux and Windows: loading a shared library and finding its
// functions, the program's own folder and the library it links, fresh
// temporary folders, copies of files, the working directory. Written for
// library_loader_posix.cpp (dlopen, /proc) and library_loader_windows.cpp
// (LoadLibraryA, GetModuleFileNameA), run under Wine here.
#ifndef TAVRIX_TESTS_SUPPORT_LIBRARY_LOADER_H
#define TAVRIX_TESTS_SUPPORT_LIBRARY_LOADER_H

#include <cstring>
#include <string>

namespace test_support {

// The separator of the platform's paths: '/' or '\\'.
extern const char path_separator;

// Precondition: path is a file name or path. The loaded library, or null (see load_error).
void* load_library(const std::string& path);
// Why the last load_library failed.
std::string load_error();
// Precondition: library came from load_library and is not null.
void unload_library(void* library);
// The module of the already loaded library with this file name (Windows), or
// every object of the process (Linux); for finding functions in it.
void* loaded_library(const char* file_name);
// Precondition: library came from load_library or loaded_library (on Windows it
// may be null). The address of the exported name, or null.
void* find_address(void* library, const char* name);

template <typename Function>
Function find_function(void* library, const char* name) {
  Function function = nullptr;
  void* const address = find_address(library, name);
  static_assert(sizeof(function) == sizeof(address), "function and object pointers alike");
  std::memcpy(&function, &address, sizeof(function));
  return function;
}

// The folder of the running program, without a trailing separator.
std::string directory_of_this_program();
// The file of the loaded library that holds the function at `address`, "" if none.
std::string file_holding(const void* address);

// The processor's name as the system reports it apart from the library
// (/proc/cpuinfo's first "model name"); false where the platform has no such
// report (Windows), "" where it has one without a name.
bool system_processor_name(std::string& name);

// A fresh folder under the system's temporary folder (its long, absolute name),
// removed with everything in it afterwards; path is "" if it could not be made.
struct temporary_folder {
  std::string path;
  temporary_folder();
  ~temporary_folder();
  temporary_folder(const temporary_folder&) = delete;
  temporary_folder& operator=(const temporary_folder&) = delete;
};

// Precondition: relative uses path_separator. Creates base/relative and every folder on the way.
bool create_folders(const std::string& base, const std::string& relative);
bool copy_file(const std::string& from, const std::string& to);
std::string current_directory();
bool change_directory(const std::string& path);

}  // namespace test_support

#endif
