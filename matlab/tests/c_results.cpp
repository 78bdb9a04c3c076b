// SPDX-License-Identifier: MIT
// c_results: the C exports' results on the reference tables' inputs and on a
// grid of special values, for every operation of the table, written for the
// Octave tests to compare with the MATLAB/Octave functions bit for bit.
//
//   c_results FOLDER TABLE...
//
// FOLDER is made if missing. For each operation with arguments, FOLDER/NAME.bin holds doubles in the
// machine's byte order: the point count n, the argument count m, then the m
// argument columns of n values each (an integer argument as its exact double),
// then the n results. A table gives an operation its rows when every real
// argument of the operation names one of its columns ("price" is column P where
// a table has no price, "beta" column b); a table with an "operation" or
// "greek" column gives only the rows of that operation. An integer argument
// that no column names counts 0, 1, 2, 3, 4 over the rows. The special values
// (NaN, infinities, signed zeros, subnormal, tiny, huge, ...) are crossed over
// all arguments, at most about 20000 points an operation. FOLDER/scalars.txt
// has a line "NAME VALUE" for every operation without arguments: a real or
// integer value as the 16 hexadecimal digits of its double (hex2num reads them),
// a string as it is.
#include "tavrix.h"
#include "tavrix_operations.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tavrix_operations::value_kind;

struct table {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// Precondition: none. The table of a file with a "# columns:" line ("[price]",
// a column that only some rows have, is read as "price").
table read_table(const std::string& path) {
  std::ifstream input(path);
  if (!input) {
    std::fprintf(stderr, "c_results: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  table read{path, {}, {}};
  std::string line;
  while (std::getline(input, line)) {
    if (line.rfind("# columns:", 0) == 0) {
      std::istringstream words(line.substr(10));
      for (std::string word; words >> word;)
        read.columns.push_back(word.front() == '[' ? word.substr(1, word.size() - 2) : word);
    } else if (!line.empty() && line[0] != '#') {
      std::istringstream words(line);
      std::vector<std::string> row;
      for (std::string word; words >> word;) row.push_back(word);
      read.rows.push_back(row);
    }
  }
  return read;
}

int column_of(const table& t, const std::string& name) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i] == name) return static_cast<int>(i);
  return -1;
}

// The column that an argument of this name reads, or -1.
int argument_column(const table& t, const std::string& argument) {
  int column = column_of(t, argument);
  if (column < 0 && argument == "price") column = column_of(t, "P");
  if (column < 0 && argument == "beta") column = column_of(t, "b");
  return column;
}

struct points {
  std::vector<std::vector<double>> columns;  // one per argument
};

// Precondition: operation names a table entry with arity arguments. Appends
// the rows of t that fit the operation.
void add_table_points(const char* operation, int arity, const table& t, points& p) {
  std::vector<int> columns;
  for (int j = 0; j < arity; ++j) {
    const tavrix_operations::argument_entry& argument = tavrix_operations::argument(operation, j);
    const int column = argument_column(t, argument.name);
    if (column < 0 && argument.kind == value_kind::real) return;
    columns.push_back(column);
  }
  int selector = column_of(t, "operation");
  if (selector < 0) selector = column_of(t, "greek");
  std::size_t counted = 0;
  for (const std::vector<std::string>& row : t.rows) {
    if (selector >= 0 && row.at(static_cast<std::size_t>(selector)) != operation) continue;
    bool complete = true;
    for (int column : columns)
      if (column >= 0 && static_cast<std::size_t>(column) >= row.size()) complete = false;
    if (!complete) continue;
    for (int j = 0; j < arity; ++j) {
      const int column = columns[static_cast<std::size_t>(j)];
      p.columns[static_cast<std::size_t>(j)].push_back(
          column >= 0 ? std::strtod(row[static_cast<std::size_t>(column)].c_str(), nullptr)
                      : static_cast<double>(counted % 5));
    }
    ++counted;
  }
}

const double special_reals[] = {std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                HUGE_VAL,
                                -HUGE_VAL,
                                0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                1e-300,
                                1e-8,
                                0.5,
                                1.0,
                                2.0,
                                -1.0,
                                -0.5,
                                700.0,
                                1e300,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max()};
const double special_integers[] = {-2147483648.0, -1, 0, 1, 2, 3, 4, 64, 65, 2147483647.0};

// Precondition: operation names a table entry with arity > 0 arguments. Every
// stride-th point of the special values crossed over the arguments.
void add_special_points(const char* operation, int arity, points& p) {
  const std::size_t real_count = sizeof special_reals / sizeof special_reals[0];
  const std::size_t integer_count = sizeof special_integers / sizeof special_integers[0];
  std::vector<std::size_t> sizes;
  std::size_t total = 1;
  for (int j = 0; j < arity; ++j) {
    sizes.push_back(tavrix_operations::argument(operation, j).kind == value_kind::integer ? integer_count : real_count);
    total *= sizes.back();
  }
  const std::size_t stride = total / 20000 + 1;
  for (std::size_t index = 0; index < total; index += stride) {
    std::size_t rest = index;
    for (int j = 0; j < arity; ++j) {
      const std::size_t digit = rest % sizes[static_cast<std::size_t>(j)];
      rest /= sizes[static_cast<std::size_t>(j)];
      p.columns[static_cast<std::size_t>(j)].push_back(
          tavrix_operations::argument(operation, j).kind == value_kind::integer ? special_integers[digit]
                                                                                : special_reals[digit]);
    }
  }
}

// The C argument of an exact double (the points' integers are exact).
template <typename T>
T exact(double value);
template <>
double exact<double>(double value) {
  return value;
}
template <>
int exact<int>(double value) {
  return static_cast<int>(value);
}

template <typename Result, typename... Arguments, std::size_t... Index>
double call_at(Result (*operation)(Arguments...), const points& p, std::size_t i, std::index_sequence<Index...>) {
  (void)p, (void)i;
  return static_cast<double>(operation(exact<Arguments>(p.columns[Index][i])...));
}

void write_scalar(std::FILE* scalars, const char* name, double value) {
  unsigned long long bits = 0;
  static_assert(sizeof bits == sizeof value, "a double is 64 bits");
  std::memcpy(&bits, &value, sizeof bits);
  std::fprintf(scalars, "%s %016llx\n", name, bits);
}
void write_scalar(std::FILE* scalars, const char* name, int value) {
  write_scalar(scalars, name, static_cast<double>(value));
}
void write_scalar(std::FILE* scalars, const char* name, const char* value) {
  std::fprintf(scalars, "%s %s\n", name, value);
}

template <typename Result, typename... Arguments>
void write_operation(const char* name, Result (*operation)(Arguments...), const std::string& folder,
                     const std::vector<table>& tables, std::FILE* scalars) {
  constexpr int arity = static_cast<int>(sizeof...(Arguments));
  if constexpr (arity == 0) {
    write_scalar(scalars, name, operation());
  } else {
    points p;
    p.columns.resize(arity);
    for (const table& t : tables) add_table_points(name, arity, t, p);
    add_special_points(name, arity, p);
    const std::size_t n = p.columns[0].size();
    std::vector<double> values{static_cast<double>(n), static_cast<double>(arity)};
    for (const std::vector<double>& column : p.columns) values.insert(values.end(), column.begin(), column.end());
    for (std::size_t i = 0; i < n; ++i)
      values.push_back(call_at(operation, p, i, std::index_sequence_for<Arguments...>{}));
    const std::string path = folder + "/" + name + ".bin";
    std::FILE* output = std::fopen(path.c_str(), "wb");
    if (output == nullptr || std::fwrite(values.data(), sizeof(double), values.size(), output) != values.size() ||
        std::fclose(output) != 0) {
      std::fprintf(stderr, "c_results: cannot write %s\n", path.c_str());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: c_results FOLDER TABLE...\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  std::vector<table> tables;
  for (int i = 2; i < argc; ++i) tables.push_back(read_table(argv[i]));
  const std::string scalars_path = folder + "/scalars.txt";
  std::FILE* scalars = std::fopen(scalars_path.c_str(), "w");
  if (scalars == nullptr) {
    std::fprintf(stderr, "c_results: cannot write %s\n", scalars_path.c_str());
    return 1;
  }
#define TAVRIX_OPERATION(name, snake_name, result, help) write_operation(#name, &::name, folder, tables, scalars);
#include "tavrix_operations.def"
  return std::fclose(scalars) == 0 ? 0 : 1;
}
