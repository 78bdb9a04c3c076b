// SPDX-License-Identifier: MIT
// Fuzz target: the benchmark tavrix_timing, the whole program (timing/main.cpp,
// with its main renamed tavrix_timing_main, and the grid and inversion it runs),
// on arbitrary command lines.
//
// Input: the argument vector, arguments separated by NUL bytes, the program path
// first (an empty input is an empty vector: argc 0). Only number_of_points is
// kept small, so that each run is quick: where the program would use more than
// 64 points, the argument is replaced by a number from 4 to 64 (so the rule that
// turns any text into a number of points is still driven for every small value);
// at most 16 values of x are passed.
//
// Standard output and standard error are caught in memory files for each run, and
// must be what the program documents:
//   - fewer than two arguments after the path: exit status -1, nothing on standard
//     output, exactly the two usage lines on standard error with the base name
//     (after the last slash or backslash; "tavrix_timing" without a path);
//   - otherwise: exit status 0, nothing on standard error, and standard output that
//     starts with the echo line (base name, the number of points after raising to 4,
//     each x with %g), holds one header line and one summary line per x, the grand
//     summary over that many values, and ends with the improvement-factor lines.
// Besides: no crash, no undefined behaviour, no leak (libFuzzer's leak check), and
// the memory checks of AddressSanitizer on every array the run touches.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int tavrix_timing_main(int argc, char** argv);

namespace {

constexpr int points_max = 64;
constexpr std::size_t x_values_max = 16;

// A stream on a memory file, reused for every run.
struct memory_stream {
  int fd = -1;
  FILE* stream = nullptr;
};

memory_stream captured_stdout, captured_stderr;

memory_stream open_memory_stream(const char* name) {
  memory_stream m;
  m.fd = memfd_create(name, 0);
  if (m.fd >= 0) m.stream = fdopen(m.fd, "w+");
  if (m.stream == nullptr) {
    std::perror("memfd_create/fdopen");
    std::abort();
  }
  return m;
}

void reset(memory_stream& m) {
  std::fflush(m.stream);
  std::rewind(m.stream);
  if (ftruncate(m.fd, 0) != 0) std::abort();
}

std::string contents(memory_stream& m) {
  std::fflush(m.stream);
  const off_t length = lseek(m.fd, 0, SEEK_END);
  std::string text(static_cast<std::size_t>(length), '\0');
  if (length > 0 && pread(m.fd, &text[0], text.size(), 0) != length) std::abort();
  return text;
}

// What the program documents, computed here independently.
const char* base_name(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  return name;
}

int number_of_points(const char* text) {
  const double value = std::strtod(text, nullptr);
  const int n = value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : 0;
  return n < 4 ? 4 : n;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

[[noreturn]] void fail(const std::vector<std::string>& arguments, int status, const std::string& out,
                       const std::string& err, const char* what) {
  std::fprintf(stderr, "tavrix_timing fuzz failure: %s\n  exit status %d\n  arguments:", what, status);
  for (const std::string& a : arguments) std::fprintf(stderr, " [%s]", a.c_str());
  std::fprintf(stderr, "\n  standard output (%zu bytes):\n%.4000s\n  standard error (%zu bytes):\n%.2000s\n", out.size(),
               out.c_str(), err.size(), err.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  captured_stdout = open_memory_stream("tavrix_timing_stdout");
  captured_stderr = open_memory_stream("tavrix_timing_stderr");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < size;) {
    const void* const nul = std::memchr(data + start, 0, size - start);
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
    arguments.emplace_back(reinterpret_cast<const char*>(data + start), end - start);
    start = end + 1;
  }
  if (arguments.size() > 2 + x_values_max) arguments.resize(2 + x_values_max);
  if (arguments.size() >= 3) {
    const int n = number_of_points(arguments[1].c_str());
    if (n > points_max) arguments[1] = std::to_string(4 + n % (points_max - 3));
  }

  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  reset(captured_stdout);
  reset(captured_stderr);
  FILE* const saved_stdout = stdout;
  FILE* const saved_stderr = stderr;
  stdout = captured_stdout.stream;
  stderr = captured_stderr.stream;
  const int status = tavrix_timing_main(argc, argv.data());
  stdout = saved_stdout;
  stderr = saved_stderr;
  const std::string out = contents(captured_stdout), err = contents(captured_stderr);

  const std::string base = argc > 0 ? base_name(arguments[0].c_str()) : "tavrix_timing";
  if (argc < 3) {
    const std::string usage = "Usage: " + base + " <number_of_points> <x> [ <x2> <x3> ...]\n\nInvocation example:\n\n   " +
                              base + "   2097152  0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 2 4 8 16 32 64 128 256 512\n\n";
    if (status != -1) fail(arguments, status, out, err, "exit status is not -1 after the usage text");
    if (!out.empty()) fail(arguments, status, out, err, "standard output is not empty after the usage text");
    if (err != usage) fail(arguments, status, out, err, "standard error is not the usage text");
    return 0;
  }
  if (status != 0) fail(arguments, status, out, err, "exit status is not 0 after a run");
  if (!err.empty()) fail(arguments, status, out, err, "standard error is not empty after a run");

  const std::size_t x_count = arguments.size() - 2;
  char number[64];
  std::string echo = "\n" + base + "\t" + std::to_string(number_of_points(arguments[1].c_str()));
  for (std::size_t k = 0; k < x_count; ++k) {
    std::snprintf(number, sizeof number, k == 0 ? "\t%g" : " %g", std::strtod(arguments[k + 2].c_str(), nullptr));
    echo += number;
  }
  echo += "\n\nLoaded ";
  if (out.compare(0, echo.size(), echo) != 0) fail(arguments, status, out, err, "the echo line is not as documented");
  // The rest of the report, where no text of the command line appears.
  const std::string report = out.substr(echo.size());
  if (occurrences(report, "#\n# |x|=") != x_count) fail(arguments, status, out, err, "not one header line per x");
  if (occurrences(report, "#\n# Total implied volatility evaluations: ") != x_count)
    fail(arguments, status, out, err, "not one summary line per x");
  std::snprintf(number, sizeof number, "\nAverage over %zu different values for x:  ", x_count);
  if (occurrences(report, number) != 1) fail(arguments, status, out, err, "no grand summary over the values of x");
  if (!ends_with(out, " times more accurate than what one could\nhope for on the basis of first order error "
                      "propagation analysis.\n\n"))
    fail(arguments, status, out, err, "the report does not end with the improvement factor");
  return 0;
}
