// SPDX-License-Identifier: MIT
// Identification of the library: where it was loaded from, the processor it
// runs on, and how it was built.
//
// The run-time answers (DLLName, DLLDirectory, CPUName) are found once, when the
// library is loaded, and kept until the process ends. Everything else is a
// compile-time constant. No allocation, no output.
#include "tavrix.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <sys/stat.h>
#endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#  include <cpuid.h>
#  define TAVRIX_HAVE_CPUID 1
#endif

#define TAVRIX_STRINGIFY2(x) #x
#define TAVRIX_STRINGIFY(x) TAVRIX_STRINGIFY2(x)

namespace {

// ---------------------------------------------------------------------------
// Where the library was loaded from.

// Longest file name kept for DLLName (255 characters on common file systems).
constexpr std::size_t name_capacity = 256;
// Longest full path handled; longer ones give "" for both names.
#if defined(_WIN32)
constexpr std::size_t path_capacity = 32768;  // the longest path Windows allows, with its NUL
#else
// An absolute path (PATH_MAX), or the loader's directory for a relative one
// (a working directory and a relative directory, each below PATH_MAX) plus
// a separator and the file name.
constexpr std::size_t path_capacity = 2 * PATH_MAX + 2 + name_capacity;
#endif

struct ModuleLocation {
  char directory[path_capacity];  // holds the full path until it is split
  char name[name_capacity];
};

// Copies text[0, length) into destination as a NUL-terminated string when it
// fits, otherwise leaves "". Precondition: capacity > 0.
void copy_text(char* destination, std::size_t capacity, const char* text, std::size_t length) {
  assert(capacity > 0);
  if (length < capacity) {
    std::memcpy(destination, text, length);
    destination[length] = '\0';
  } else {
    destination[0] = '\0';
  }
}

bool is_separator(char c) {
#if defined(_WIN32)
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// Index one past the last separator of path[0, length), 0 when there is none.
// Precondition: path is not null.
std::size_t file_name_start(const char* path, std::size_t length) {
  assert(path != nullptr);
  std::size_t start = length;
  while (start > 0 && !is_separator(path[start - 1])) {
    --start;
  }
  return start;
}

// Splits the full path held in location.directory, in place, into the file
// name after the last separator and the directory before it. Empty and "."
// components are dropped from the directory, so "/a/./b//Tavrix.xll" gives
// "/a/b", and with drop_parents a ".." goes with the component before it, as
// Windows tidies a path ("/p/bin/../lib/Tavrix.xll", a run path $ORIGIN/../lib,
// gives "/p/lib"); a file in a root directory keeps the root's separator (/ or
// C:\ stays as it is), and a ".." at the root or after another ".." stays.
// Precondition: location.directory is NUL-terminated.
void split_module_path(ModuleLocation& location, bool drop_parents) {
  char* const path = location.directory;
  assert(std::memchr(path, '\0', path_capacity) != nullptr);
  const std::size_t length = std::strlen(path);
  const std::size_t directory_end = file_name_start(path, length);
  copy_text(location.name, name_capacity, path + directory_end, length - directory_end);

  // Rebuild path[0, directory_end) component by component. The write
  // position never passes the read position, so this works in place.
  std::size_t i = 0;
#if defined(_WIN32)
  if (directory_end >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    i = 2;  // a network path, \\server\share, keeps its leading pair
  }
#endif
  while (i < directory_end && !is_separator(path[i])) {  // a drive "C:", a server, a relative start
    ++i;
  }
  std::size_t out = i;
#if defined(_WIN32)
  const bool root = i < directory_end && (i == 0 || path[i - 1] == ':');
#else
  const bool root = i < directory_end && i == 0;
#endif
  const std::size_t root_end = root ? i + 1 : i;
  while (i < directory_end) {
    // path[i] is a separator: skip the run of them, then take one component.
    while (i < directory_end && is_separator(path[i])) {
      ++i;
    }
    std::size_t component_end = i;
    while (component_end < directory_end && !is_separator(path[component_end])) {
      ++component_end;
    }
    const std::size_t component_length = component_end - i;
    const bool parent = component_length == 2 && path[i] == '.' && path[i + 1] == '.';
    std::size_t last_start = out;  // where the last kept component starts, its separator included
    while (last_start > root_end && !is_separator(path[last_start - 1])) {
      --last_start;
    }
    const bool last_is_parent = out - last_start == 2 && path[last_start] == '.' && path[last_start + 1] == '.';
    if (drop_parents && parent && out > root_end && !last_is_parent) {
      out = last_start > root_end ? last_start - 1 : root_end;
      i = component_end;
      continue;
    }
    const bool kept = component_length > 0 && !(component_length == 1 && path[i] == '.');
    if (kept) {
      path[out++] = path[i - 1];  // the separator before the component
      std::memmove(path + out, path + i, component_length);
      out += component_length;
    }
    i = component_end;
  }
  if (out < root_end) {  // only the root is left: keep its separator
    out = root_end;
  }
  path[out] = '\0';
}

// Fills location with the path of the file this code was loaded from, the
// one that holds this very function. (Not DLLName: on Linux an exported name
// may resolve to another loaded copy of the library.)
// Precondition: location is zero-initialised.
void find_module_path(ModuleLocation& location) {
  assert(location.directory[0] == '\0');
#if defined(_WIN32)
  HMODULE module = nullptr;
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&find_module_path), &module)) {
    const DWORD length = GetModuleFileNameA(module, location.directory, static_cast<DWORD>(path_capacity));
    if (length == 0 || length >= path_capacity) {  // failed or truncated
      location.directory[0] = '\0';
    }
  }
#else
  Dl_info info{};
  void* handle = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&find_module_path), &info, &handle, RTLD_DL_LINKMAP) == 0 ||
      info.dli_fname == nullptr) {
    return;
  }
  const std::size_t length = std::strlen(info.dli_fname);
  if (info.dli_fname[0] == '/' || handle == nullptr) {
    copy_text(location.directory, path_capacity, info.dli_fname, length);
    return;
  }
  // Opened under a relative path: the loader resolved its directory against
  // the working directory of that moment, which may have changed since.
  if (dlinfo(handle, RTLD_DI_ORIGIN, location.directory) != 0) {
    location.directory[0] = '\0';
    return;
  }
  const std::size_t origin_length = std::strlen(location.directory);
  const std::size_t name_start = file_name_start(info.dli_fname, length);
  if (origin_length + 1 + (length - name_start) < path_capacity) {
    location.directory[origin_length] = '/';
    std::memcpy(location.directory + origin_length + 1, info.dli_fname + name_start, length - name_start + 1);
  } else {
    location.directory[0] = '\0';
  }
#endif
}

#if !defined(_WIN32)
// True when both paths name one folder of the file system.
// Precondition: both are NUL-terminated.
bool same_folder(const char* one, const char* other) {
  assert(one != nullptr && other != nullptr);
  struct stat one_status {};
  struct stat other_status {};
  return stat(one, &one_status) == 0 && stat(other, &other_status) == 0 &&
         one_status.st_dev == other_status.st_dev && one_status.st_ino == other_status.st_ino;
}
#endif

// Precondition: location is zero-initialised.
void fill_module_location(ModuleLocation& location) {
  find_module_path(location);
#if defined(_WIN32)
  split_module_path(location, true);
#else
  // The loader resolves a ".." in the file system, after a symbolic link: the
  // tidied folder is kept only where it is the folder the library lies in.
  ModuleLocation untidied = location;
  split_module_path(location, true);
  split_module_path(untidied, false);
  if (!same_folder(location.directory, untidied.directory)) {
    location = untidied;
  }
#endif
}


// ---------------------------------------------------------------------------
// Processor brand string, cpuid leaves 0x80000002..0x80000004.

struct BrandString {
  char text[49];
};

BrandString find_cpu_name() {
  BrandString brand{};
  std::strcpy(brand.text, "unknown");
#if defined(TAVRIX_HAVE_CPUID)
  unsigned int registers[12] = {};
  unsigned int highest = 0, b = 0, c = 0, d = 0;
  // __get_cpuid checks the leaf against the highest one the processor has.
  if (__get_cpuid(0x80000000u, &highest, &b, &c, &d) == 0 || highest < 0x80000004u) {
    return brand;
  }
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    unsigned int* r = registers + 4 * leaf;
    if (__get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]) == 0) {
      return brand;
    }
  }
  char raw[49] = {};
  std::memcpy(raw, registers, 48);
  // Intel pads the string with leading spaces, others with trailing ones.
  std::size_t begin = 0;
  std::size_t end = std::strlen(raw);
  while (begin < end && raw[begin] == ' ') {
    ++begin;
  }
  while (end > begin && raw[end - 1] == ' ') {
    --end;
  }
  if (end > begin) {
    copy_text(brand.text, sizeof brand.text, raw + begin, end - begin);
  }
#endif
  return brand;
}

// ---------------------------------------------------------------------------
// Compiler name and version, from its predefined macros. Clang also defines
// __GNUC__, so it is recognised first.

#if defined(__clang__)
#  if defined(__apple_build_version__)
#    define TAVRIX_COMPILER_NAME "Apple Clang"
#  else
#    define TAVRIX_COMPILER_NAME "Clang"
#  endif
#  define TAVRIX_COMPILER_VERSION \
     TAVRIX_STRINGIFY(__clang_major__) "." TAVRIX_STRINGIFY(__clang_minor__) "." TAVRIX_STRINGIFY(__clang_patchlevel__)
#elif defined(__GNUC__)
#  if defined(__MINGW64__)
#    define TAVRIX_COMPILER_NAME "MinGW-w64 GCC"
#  else
#    define TAVRIX_COMPILER_NAME "GCC"
#  endif
#  define TAVRIX_COMPILER_VERSION \
     TAVRIX_STRINGIFY(__GNUC__) "." TAVRIX_STRINGIFY(__GNUC_MINOR__) "." TAVRIX_STRINGIFY(__GNUC_PATCHLEVEL__)
#elif defined(_MSC_VER)
#  define TAVRIX_COMPILER_NAME "MSVC"
#  define TAVRIX_COMPILER_VERSION TAVRIX_STRINGIFY(_MSC_FULL_VER)
#else
#  define TAVRIX_COMPILER_NAME "unknown compiler"
#  define TAVRIX_COMPILER_VERSION "0"
#endif

constexpr char compiler_version[] = TAVRIX_COMPILER_NAME " " TAVRIX_COMPILER_VERSION;

// ---------------------------------------------------------------------------
// Build date: __DATE__ is "Mmm dd yyyy" (day padded with a space), turned
// into "yyyy-mm-dd" by the compiler.

struct IsoDate {
  char text[11];
};

constexpr int month_number(const char* date) {
  constexpr const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  for (int m = 0; m < 12; ++m) {
    if (months[3 * m] == date[0] && months[3 * m + 1] == date[1] && months[3 * m + 2] == date[2]) {
      return m + 1;
    }
  }
  return 0;
}

constexpr IsoDate iso_date(const char* date) {
  const int month = month_number(date);
  IsoDate iso{};
  iso.text[0] = date[7];
  iso.text[1] = date[8];
  iso.text[2] = date[9];
  iso.text[3] = date[10];
  iso.text[4] = '-';
  iso.text[5] = static_cast<char>('0' + month / 10);
  iso.text[6] = static_cast<char>('0' + month % 10);
  iso.text[7] = '-';
  iso.text[8] = date[4] == ' ' ? '0' : date[4];
  iso.text[9] = date[5];
  iso.text[10] = '\0';
  return iso;
}

constexpr IsoDate build_date = iso_date(__DATE__);
static_assert(month_number(__DATE__) != 0, "__DATE__ is not \"Mmm dd yyyy\"");

// Written once, while the library is being loaded (before any caller can reach
// the operations below), and read-only after: no lazy initialisation, so no guard
// variables, and with them nothing of the C++ runtime's exception machinery.
ModuleLocation module_location;
BrandString cpu_name;

__attribute__((constructor)) void identify_at_load() {
  fill_module_location(module_location);
  cpu_name = find_cpu_name();
}

}  // namespace

int Revision(void) { return TAVRIX_REVISION; }
int Bitness(void) { return static_cast<int>(sizeof(void*) * CHAR_BIT); }
const char* DLLName(void) { return module_location.name; }
const char* DLLDirectory(void) { return module_location.directory; }
const char* BuildDate(void) { return build_date.text; }
const char* CompilerVersion(void) { return compiler_version; }
const char* CPUName(void) { return cpu_name.text; }
const char* BuildConfiguration(void) { return TAVRIX_BUILD_CONFIGURATION; }
