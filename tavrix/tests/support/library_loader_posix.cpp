// SPDX-License-Identifier: MIT
// library_loader.h on Linux: dlopen and dlsym, /proc/self/exe, dladdr, mkdtemp.
#include "library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace test_support {

// Gives the tests libraries, paths and temporary folders through thin wrappers, where a failure
// mostly comes back as null, false or an empty string. A handle from load_library or
// loaded_library serves find_address, but only one from load_library goes to unload_library. The
// file functions that pass an error_code do so to get a return value instead of an exception.
const char path_separator = '/';

// RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
// library's names out of the global lookup, so they are found through this handle.
void* load_library(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

std::string load_error() {
  // dlerror clears the error it returns, so a second call in a row gives "no error".
  const char* const error = dlerror();
  return error != nullptr ? error : "no error";
}

void unload_library(void* library) { dlclose(library); }

// With glibc this value is itself a null pointer, so null here does not mean failure.
void* loaded_library(const char*) { return RTLD_DEFAULT; }

void* find_address(void* library, const char* name) { return dlsym(library, name); }

std::string directory_of_this_program() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

std::string file_holding(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  std::error_code error;
  // The loader may know the file by a relative path or a link; canonical makes it absolute with
  // links resolved.
  const fs::path file = fs::canonical(info.dli_fname, error);
  return error ? std::string() : file.string();
}

namespace {
std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}
}  // namespace

bool system_processor_name(std::string& name) {
  name.clear();
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    // The key is padded before the colon, as in "model name\t: X", hence the trimming.
    if (colon != std::string::npos && trimmed(line.substr(0, colon)) == "model name") {
      name = trimmed(line.substr(colon + 1));
      break;
    }
  }
  return true;
}

temporary_folder::temporary_folder() {
  std::string pattern = (fs::temp_directory_path() / "tavrix-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
  if (mkdtemp(pattern.data()) != nullptr) path = fs::canonical(pattern).string();
}

temporary_folder::~temporary_folder() {
  if (path.empty()) return;
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

bool create_folders(const std::string& base, const std::string& relative) {
  std::error_code error;
  // The return value is also false for folders that already exist, so the error code decides.
  fs::create_directories(base + "/" + relative, error);
  return !error;
}

bool copy_file(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  return !error;
}

std::string current_directory() { return fs::current_path().string(); }

bool change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

}  // namespace test_support
