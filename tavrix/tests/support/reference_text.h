// SPDX-License-Identifier: MIT
// Text of the tests' reference tables and failure messages, header only: printf into a
// string, a whole-field number, and the rows of a table file (blank lines and lines
// starting with '#' skipped, fields split at white space).
#ifndef TAVRIX_TESTS_SUPPORT_REFERENCE_TEXT_H
#define TAVRIX_TESTS_SUPPORT_REFERENCE_TEXT_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

inline std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* text, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, text);
  std::vsnprintf(buffer, sizeof buffer, text, arguments);
  va_end(arguments);
  return buffer;
}

// The whole field as a double; anything else throws.
inline double number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') throw std::runtime_error("not a number: " + text);
  return value;
}

// The rows of a table file, each with its source line; a file without rows throws.
struct table_row {
  std::vector<std::string> fields;
  std::string line;
};

inline std::vector<table_row> read_table(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::vector<table_row> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    table_row row{{}, line};
    std::string field;
    while (fields >> field) row.fields.push_back(field);
    rows.push_back(row);
  }
  if (rows.empty()) throw std::runtime_error("no rows in " + path);
  return rows;
}

}  // namespace test_support

#endif
