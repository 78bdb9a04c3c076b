// SPDX-License-Identifier: MIT
// tavrix._tavrix: the operations of Tavrix.xll as numpy ufuncs and module functions.
//
// A thin adapter made from the table of operations, pricing/tavrix_operations.def:
// every operation with arguments becomes a ufunc whose inner loop calls the C export's
// array form (NameArray: on the arrays themselves where they are contiguous, else on
// blocks gathered from strided or broadcast inputs; no numerics here), every operation
// without arguments a plain function. The argument and result types of each loop come from the export's own
// declaration in tavrix.h (double -> float64, int -> int64, clamped to int), and a
// static assertion holds the table's arguments to that declaration. The docstrings
// are the table's help texts with the definition lines of tavrix.h (generated into
// tavrix_definitions.h at build time) and an example evaluated when the module loads.
//
// numpy runs these loops with the GIL released (no Python object is involved), checks
// the floating-point flags after each call as it does for its own ufuncs, and handles
// broadcasting, out=, where=, casting and __array_ufunc__ dispatch.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavrix.h"
#include "tavrix_operations.h"

namespace {

// The table of operations as its one C++ reading gives it (which also checks that
// tavrix.h declares each operation, and its array form, as the table says).
using tavrix_operations::argument_entry;
using tavrix_operations::argument_entries;
using tavrix_operations::array_form;
using tavrix_operations::same_name;
using argument_kind = tavrix_operations::value_kind;
using tavrix_operations::TAVRIX_INTEGER;
using tavrix_operations::TAVRIX_REAL;
using tavrix_operations::TAVRIX_STRING;

struct definition_entry {
    const char* operation;
    const char* text;
};

// tavrix.h's comment for each export (tavrix_definitions.h is generated from it).
const definition_entry table_definitions[] = {
#define TAVRIX_DEFINITION(operation, text) {#operation, text},
#include "tavrix_definitions.h"
    {"", ""},
};

// Element types of the ufunc loops: an int argument is read as int64 and clamped into
// int, which keeps the meaning of every value (the library treats N <= 0 alike, and
// any N above 64 as 64).
template <typename T> struct element;
template <> struct element<double> {
    using type = double;
    static constexpr int typenum = NPY_DOUBLE;
    static double to_argument(double value) { return value; }
};
template <> struct element<int> {
    using type = npy_int64;
    static constexpr int typenum = NPY_INT64;
    static int to_argument(npy_int64 value) {
        return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    }
};

// Elements per block where the inputs are gathered: the blocks of all arguments and
// the result stay in the first-level cache.
constexpr npy_intp block_size = 256;

// An argument's elements [start, start + count) as the array form reads them: the
// array itself where it is contiguous and of the argument's type, else gathered
// (and converted) into block. assumes count <= block_size.
template <typename A>
const A* elements(char* input, npy_intp step, npy_intp start, npy_intp count, A* block) {
    using E = typename element<A>::type;
    if constexpr (std::is_same_v<A, E>) {
        if (step == static_cast<npy_intp>(sizeof(A))) return reinterpret_cast<const A*>(input) + start;
    }
    for (npy_intp i = 0; i < count; ++i) {
        E value;
        std::memcpy(&value, input + (start + i) * step, sizeof value);
        block[i] = element<A>::to_argument(value);
    }
    return block;
}

// The ufunc's inner loop: the array form of the operation, on the arrays themselves
// where they are contiguous, otherwise block by block.
template <auto Function, typename R, typename... A, std::size_t... I>
void strided_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, std::index_sequence<I...>) {
    const npy_intp n = dimensions[0];
    char* output = args[sizeof...(A)];
    const npy_intp output_step = steps[sizeof...(A)];
    const bool contiguous = ((std::is_same_v<A, typename element<A>::type> &&
                              steps[I] == static_cast<npy_intp>(sizeof(A))) && ... && true) &&
                            output_step == static_cast<npy_intp>(sizeof(R));
    if (contiguous) {
        array_form<Function>(static_cast<std::size_t>(n), reinterpret_cast<const A*>(args[I])...,
                             reinterpret_cast<R*>(output));
        return;
    }
    std::tuple<A[block_size]...> blocks;
    R results[block_size];
    for (npy_intp start = 0; start < n; start += block_size) {
        const npy_intp count = n - start < block_size ? n - start : block_size;
        R* const result = output_step == static_cast<npy_intp>(sizeof(R)) ? reinterpret_cast<R*>(output) + start : results;
        array_form<Function>(static_cast<std::size_t>(count),
                             elements<A>(args[I], steps[I], start, count, std::get<I>(blocks))..., result);
        if (result == results)
            for (npy_intp i = 0; i < count; ++i) std::memcpy(output + (start + i) * output_step, &results[i], sizeof(R));
    }
}

template <auto Function, typename R, typename... A>
void ufunc_loop_of(char** args, const npy_intp* dimensions, const npy_intp* steps, R (*)(A...)) {
    strided_loop<Function, R, A...>(args, dimensions, steps, std::index_sequence_for<A...>{});
}

template <auto Function>
void ufunc_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
    ufunc_loop_of<Function>(args, dimensions, steps, Function);
}

template <typename R, typename... A> constexpr int arity_of(R (*)(A...)) { return sizeof...(A); }

template <typename R, typename... A> std::vector<char> loop_types_of(R (*)(A...)) {
    return {static_cast<char>(element<A>::typenum)..., static_cast<char>(element<R>::typenum)};
}

PyObject* to_python(double value) { return PyFloat_FromDouble(value); }
PyObject* to_python(int value) { return PyLong_FromLong(value); }
PyObject* to_python(const char* value) {
    return value != nullptr ? PyUnicode_DecodeFSDefault(value) : (Py_INCREF(Py_None), Py_None);
}

template <auto Function> PyObject* call_without_arguments(PyObject*, PyObject*) {
    if constexpr (arity_of(Function) == 0) {
        return to_python(Function());
    } else {
        return nullptr;
    }
}

template <auto Function> PyUFuncGenericFunction loop_or_null() {
    if constexpr (arity_of(Function) == 0) {
        return nullptr;
    } else {
        return &ufunc_loop<Function>;
    }
}

template <auto Function> std::vector<char> types_or_empty() {
    if constexpr (arity_of(Function) == 0) {
        return {};
    } else {
        return loop_types_of(Function);
    }
}

struct operation_entry {
    const char* name;
    const char* snake_name;
    const char* help;
    argument_kind result;
    int arity;
    PyUFuncGenericFunction loop;  // operations with arguments
    std::vector<char> types;      // their loop's argument and result type numbers
    PyCFunction function;         // operations without arguments
};

const std::vector<operation_entry>& operations() {
    static const std::vector<operation_entry> table = {
#define TAVRIX_OPERATION(name, snake_name, result, help)                                        \
    {#name, #snake_name, help, result, arity_of(&name), loop_or_null<&name>(), types_or_empty<&name>(), \
     &call_without_arguments<&name>},
#include "tavrix_operations.def"
    };
    return table;
}

std::vector<const argument_entry*> arguments_of(const char* operation) {
    std::vector<const argument_entry*> arguments;
    for (const argument_entry& argument : argument_entries)
        if (argument.operation != nullptr && same_name(argument.operation, operation)) arguments.push_back(&argument);
    return arguments;
}

const char* definition_of(const char* operation) {
    for (const definition_entry& definition : table_definitions)
        if (same_name(definition.operation, operation)) return definition.text;
    return "";
}

// The values the docstrings' examples pass, by argument name (anything else: 1).
double example_value(const char* argument) {
    static const struct {
        const char* name;
        double value;
    } examples[] = {{"F", 100.0}, {"K", 110.0}, {"sigma", 0.2}, {"T", 0.5}, {"q", 1.0},
                    {"price", 2.5}, {"x", -0.1}, {"s", 0.2}, {"beta", 0.01}, {"N", 3.0},
                    {"S", 100.0}, {"r", 0.03}, {"d", 0.01}};
    for (const auto& example : examples)
        if (same_name(example.name, argument)) return example.value;
    return 1.0;
}

std::string format_number(double value) {
    // The shortest text that reads back as the same double, as Python and numpy print it.
    char* text = PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (text == nullptr) return "nan";
    std::string result = text;
    PyMem_Free(text);
    return result;
}

// Calls the operation's own loop on one element of each example value.
std::string example_result(const operation_entry& operation, const std::vector<const argument_entry*>& arguments) {
    std::vector<double> reals(arguments.size());
    std::vector<npy_int64> integers(arguments.size());
    std::vector<char*> args(arguments.size() + 1);
    std::vector<npy_intp> steps(arguments.size() + 1, 0);
    double result = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        reals[i] = example_value(arguments[i]->name);
        integers[i] = static_cast<npy_int64>(reals[i]);
        args[i] = operation.types[i] == NPY_INT64 ? reinterpret_cast<char*>(&integers[i])
                                                  : reinterpret_cast<char*>(&reals[i]);
    }
    if (operation.types.back() != NPY_DOUBLE) return "";
    args.back() = reinterpret_cast<char*>(&result);
    const npy_intp one = 1;
    operation.loop(args.data(), &one, steps.data(), nullptr);
    return format_number(result);
}

std::string signature_of(const char* snake_name, const std::vector<const argument_entry*>& arguments) {
    std::string signature = std::string(snake_name) + "(";
    for (const argument_entry* argument : arguments) signature += std::string(argument->name) + ", ";
    return signature + "/, out=None, *, where=True, casting='same_kind', order='K', dtype=None, subok=True)";
}

std::string ufunc_documentation(const operation_entry& operation, const std::vector<const argument_entry*>& arguments) {
    std::string text = signature_of(operation.snake_name, arguments) + "\n\n" + operation.help + ".\n\n";
    text += "Definition (C export " + std::string(operation.name) + " of Tavrix.xll)\n";
    text += std::string(definition_of(operation.name)) + "\n\n";
    text += "Parameters\n----------\n";
    for (const argument_entry* argument : arguments)
        text += std::string(argument->name) + " : array_like of " +
                (argument->kind == TAVRIX_INTEGER ? "int (values beyond a C int are clamped to it)" : "float") +
                "\n    " + argument->help + ".\n";
    text += "out, where, casting, order, dtype, subok\n    As for every numpy ufunc.\n\n";
    text += "Returns\n-------\nndarray of float64, or a scalar when every argument is one.\n"
            "The library's results element by element, bit for bit; its special values\n"
            "(0, -DBL_MAX, DBL_MAX, NaN) are kept: tavrix.sentinels_to_nan maps them.\n\n";
    text += "Examples\n--------\n>>> import tavrix\n>>> print(tavrix." + std::string(operation.snake_name) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const double value = example_value(arguments[i]->name);
        text += (i ? ", " : "") +
                (arguments[i]->kind == TAVRIX_INTEGER ? std::to_string(static_cast<long long>(value))
                                                      : format_number(value));
    }
    return text + "))\n" + example_result(operation, arguments) + "\n";
}

// The example shows the value of this build and machine; only a real constant is
// the same everywhere and checked as a doctest.
std::string function_documentation(const operation_entry& operation, bool constant) {
    std::string example = std::string(">>> tavrix.") + operation.snake_name + "()" + (constant ? "" : "  # doctest: +SKIP");
    PyObject* value = operation.function(nullptr, nullptr);
    PyObject* text = value != nullptr ? PyObject_Repr(value) : nullptr;
    const char* shown = text != nullptr ? PyUnicode_AsUTF8(text) : nullptr;
    if (shown != nullptr) example += std::string("\n") + shown;
    Py_XDECREF(text);
    Py_XDECREF(value);
    PyErr_Clear();
    return std::string(operation.snake_name) + "()\n--\n\n" + operation.help + ".\n\nDefinition (C export " +
           operation.name + " of Tavrix.xll)\n" + definition_of(operation.name) +
           "\n\nExamples\n--------\n>>> import tavrix\n" + example + "\n";
}

// Storage that lives as long as the process: numpy and Python keep pointers into it.
struct module_storage {
    std::vector<std::string> documentation;
    std::vector<std::vector<PyUFuncGenericFunction>> loops;
    std::vector<std::vector<void*>> data;
    std::vector<std::vector<char>> types;
    std::vector<PyMethodDef> functions;
};
module_storage* storage;

// Raised where an argument cannot be cast to the loop's type; numpy's own message
// names neither the operation's argument nor its position in the call.
int resolve_types(PyUFuncObject* ufunc, NPY_CASTING casting, PyArrayObject** operands, PyObject* type_tuple,
                  PyArray_Descr** out_dtypes) {
    const int status = PyUFunc_DefaultTypeResolver(ufunc, casting, operands, type_tuple, out_dtypes);
    if (status >= 0 || (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_TypeError))) return status;
    const operation_entry* operation = nullptr;
    for (const operation_entry& candidate : operations())
        if (same_name(candidate.snake_name, ufunc->name)) operation = &candidate;
    if (operation == nullptr || type_tuple != nullptr) {
        if (PyErr_Occurred() == nullptr)
            PyErr_Format(PyExc_TypeError, "%s: no loop for the types of these arguments", ufunc->name);
        return -1;
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    const std::vector<const argument_entry*> arguments = arguments_of(operation->name);
    for (int i = 0; i < ufunc->nin; ++i) {
        PyArray_Descr* given = PyArray_DESCR(operands[i]);
        PyArray_Descr* expected = PyArray_DescrFromType(operation->types[static_cast<std::size_t>(i)]);
        if (PyArray_CanCastTypeTo(given, expected, NPY_SAFE_CASTING) == 0) {
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            PyErr_Format(PyExc_TypeError,
                         "%s: argument %d '%s' has dtype %S, which cannot be cast safely to %S "
                         "(convert with .astype(%s) where the values are numbers)",
                         operation->snake_name, i + 1, arguments[static_cast<std::size_t>(i)]->name,
                         reinterpret_cast<PyObject*>(given), reinterpret_cast<PyObject*>(expected),
                         arguments[static_cast<std::size_t>(i)]->kind == TAVRIX_INTEGER ? "int" : "float");
            Py_DECREF(expected);
            return -1;
        }
        Py_DECREF(expected);
    }
    PyErr_Restore(type, value, traceback);
    if (PyErr_Occurred() == nullptr)
        PyErr_Format(PyExc_TypeError, "%s: no loop for the types of these arguments", ufunc->name);
    return -1;
}

int add_operations(PyObject* module) {
    PyObject* ufuncs = PyList_New(0);
    PyObject* functions = PyList_New(0);
    if (ufuncs == nullptr || functions == nullptr) return -1;
    storage->functions.reserve(operations().size() + 1);
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return -1;
    for (const operation_entry& operation : operations()) {
        PyObject* object = nullptr;
        if (operation.arity > 0) {
            const std::vector<const argument_entry*> arguments = arguments_of(operation.name);
            storage->documentation.push_back(ufunc_documentation(operation, arguments));
            storage->loops.push_back({operation.loop});
            storage->data.push_back({nullptr});
            storage->types.push_back(operation.types);
            object = PyUFunc_FromFuncAndData(storage->loops.back().data(), storage->data.back().data(),
                                             storage->types.back().data(), 1, operation.arity, 1, PyUFunc_None,
                                             operation.snake_name, storage->documentation.back().c_str(), 0);
            if (object == nullptr) return -1;
            reinterpret_cast<PyUFuncObject*>(object)->type_resolver = &resolve_types;
            if (PyList_Append(ufuncs, object) < 0) return -1;
        } else {
            storage->documentation.push_back(function_documentation(operation, operation.result == TAVRIX_REAL));
            storage->functions.push_back(
                {operation.snake_name, operation.function, METH_NOARGS, storage->documentation.back().c_str()});
            object = PyCFunction_NewEx(&storage->functions.back(), nullptr, module_name);
            if (object == nullptr || PyList_Append(functions, object) < 0) return -1;
        }
        if (PyModule_AddObject(module, operation.snake_name, object) < 0) return -1;
    }
    if (PyModule_AddObject(module, "ufuncs", PyList_AsTuple(ufuncs)) < 0) return -1;
    if (PyModule_AddObject(module, "functions", PyList_AsTuple(functions)) < 0) return -1;
    Py_DECREF(ufuncs);
    Py_DECREF(functions);
    Py_DECREF(module_name);
    return 0;
}

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "tavrix._tavrix",
    "The operations of Tavrix.xll: numpy ufuncs and functions made from its table of operations.", -1,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__tavrix(void) {
    import_array();
    import_umath();
    PyObject* module = PyModule_Create(&module_definition);
    if (module == nullptr) return nullptr;
    storage = new module_storage;
    // The vectors' elements are referenced by pointer: no reallocation after this.
    storage->documentation.reserve(operations().size());
    storage->loops.reserve(operations().size());
    storage->data.reserve(operations().size());
    storage->types.reserve(operations().size());
    if (add_operations(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
