// SPDX-License-Identifier: MIT
// library_loader.h on Windows: LoadLibraryA and GetProcAddress,
// GetModuleFileNameA, GetModuleHandleExA, GetTempPathA and the file functions
// of the Windows API. Windows makes every loaded module's path absolute and tidy
// (\ as the separator, no . or .. components).
#include "library_loader.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace test_support {

// Gives the tests libraries, paths and temporary folders through the ANSI calls of the Windows
// API, with failures returned as null, false or an empty string. The path helpers take a result
// only if it fitted its buffer, so a cut path is never passed on. A temporary_folder stores its
// long name on creation and hands it to remove_tree at the end; load_library keeps its error code
// for a later load_error.
const char path_separator = '\\';

namespace {

DWORD last_load_error = 0;

std::string directory_part(const std::string& path) {
  // Both separators count: C:\t/a.exe gives C:\t, and a bare file name gives "".
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string module_file(HMODULE module) {
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // A path that does not fit is cut and the buffer size returned, so a length equal to the size
  // counts as failure.
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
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
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      // Following these two entries would recurse into the same folder without end, or climb into
      // its parent.
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &entry));
    // The search handle is closed before the folder is removed, since an open one can hold up the
    // removal.
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

void* load_library(const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  // The code is saved at once, because a later API call on this thread may overwrite it.
  last_load_error = module == nullptr ? GetLastError() : 0;
  return reinterpret_cast<void*>(module);
}

std::string load_error() { return "LoadLibraryA failed with error " + std::to_string(last_load_error); }

void unload_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// GetModuleHandleA does not raise the module's reference count, so this handle must not go to
// unload_library.
void* loaded_library(const char* file_name) { return reinterpret_cast<void*>(GetModuleHandleA(file_name)); }

void* find_address(void* library, const char* name) {
  // Lets the result of a failed loaded_library be passed in unchecked; GetProcAddress is not
  // called then.
  if (library == nullptr) return nullptr;
  const FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  void* result = nullptr;
  static_assert(sizeof(result) == sizeof(address), "function and object pointers alike");
  std::memcpy(&result, &address, sizeof(result));
  return result;
}

// A null module stands for the executable of the process.
std::string directory_of_this_program() { return directory_part(module_file(nullptr)); }

std::string file_holding(const void* address) {
  HMODULE module = nullptr;
  // The first flag makes the argument an address inside the module, not a name; the second leaves
  // the reference count alone, so no FreeLibrary is owed.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return "";
  return module_file(module);
}

bool system_processor_name(std::string& name) {
  name.clear();
  return false;
}

temporary_folder::temporary_folder() {
  char temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof temporary, temporary);
  // When the buffer is too small, the call returns the size it needs, which the second test
  // catches.
  if (length == 0 || length >= sizeof temporary) return;
  // The process id keeps programs running at once apart, the counter the folders of one program:
  // names end in -0, then -1.
  static std::atomic<int> count{0};
  const std::string folder =
      std::string(temporary) + "tavrix-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++);
  // Creation fails if the folder exists; path then stays empty and the destructor removes nothing
  // that was not made here.
  if (CreateDirectoryA(folder.c_str(), nullptr)) path = long_path(folder);
}

temporary_folder::~temporary_folder() {
  if (!path.empty()) remove_tree(path);
}

bool create_folders(const std::string& base, const std::string& relative) {
  std::string path = base;
  std::size_t start = 0;
  while (start < relative.size()) {
    // Each pass adds one component: a\b creates base\a, then base\a\b.
    const std::size_t end = relative.find('\\', start);
    path += "\\" + relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    CreateDirectoryA(path.c_str(), nullptr);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The results of CreateDirectoryA are ignored, as it also fails for a folder that exists; what
  // counts is that the last path is a folder now.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool copy_file(const std::string& from, const std::string& to) {
  // FALSE lets the copy replace an existing file.
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

std::string current_directory() {
  char directory[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  return length > 0 && length < sizeof directory ? std::string(directory, length) : std::string();
}

bool change_directory(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != 0; }

}  // namespace test_support
