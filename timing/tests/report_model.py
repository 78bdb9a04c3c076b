# SPDX-License-Identifier: MIT
"""The report tavrix_timing should print, worked out from the library it calls.

The model calls the same library (Tavrix.xll, or the stand-in of the failure
tests) through ctypes, in the same order and with the same arguments as the
program, and does the program's arithmetic in the same order of operations on
doubles. exp, log, sqrt, floor and strtod come from the C runtime and every
printf conversion is done by the C runtime's snprintf, so the expected text is
the exact text, NaN signs included. Only the two average-time figures are
unknown; they stand as TIME, and mask_times() puts TIME in the program's report.

Also here: running the program with the flush recorder preloaded, and the line
by line comparison the tests share.

Windows: with --emulator (Wine) the program is tavrix_timing.exe, started
through the emulator and the Windows launcher (timing_launcher.exe, which sets
argv[0] and hands back the whole exit code), and the model calls the Linux build
of the same library (--library, --fault-library). The report must be the same
text as on Linux but for CR LF line ends, the time figures and, with the real
library, the identification line; standard output's flush points are checked
on Linux only (there is no preloading on Windows).

Run as a script to print the model's report of one command line:
    report_model.py LIBRARY ARGV0 NUMBER_OF_POINTS X [X...]
"""
import argparse
import ctypes
import ctypes.util
import math
import os
import re
import subprocess
import sys
import tempfile

DBL_EPSILON = 2.0 ** -52
DBL_MAX = float.fromhex("0x1.fffffffffffffp+1023")
MINUS_LOG_BETA_MIN = 707.7032713517042  # the double nearest 1021*ln(2)
BETA_MIN = 2.0 ** -1021
TIME = "TIME"

_libc = ctypes.CDLL(ctypes.util.find_library("c"))
_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name in ("exp", "log", "sqrt", "floor", "fabs"):
    getattr(_libm, _name).restype = ctypes.c_double
    getattr(_libm, _name).argtypes = [ctypes.c_double]
c_exp, c_log, c_sqrt, c_floor, c_fabs = (getattr(_libm, n) for n in ("exp", "log", "sqrt", "floor", "fabs"))
_libc.strtod.restype = ctypes.c_double
_libc.strtod.argtypes = [ctypes.c_char_p, ctypes.c_void_p]


def c_strtod(text):
    return _libc.strtod(text.encode(), None)


def c_format(fmt, *args):
    """snprintf of the C runtime. args: ctypes values, or bytes for %s."""
    buffer = ctypes.create_string_buffer(4096)
    length = _libc.snprintf(buffer, ctypes.c_size_t(len(buffer)), fmt.encode(), *args)
    assert 0 <= length < len(buffer), fmt
    return buffer.value.decode()


D, I, Z = ctypes.c_double, ctypes.c_int, ctypes.c_size_t


def S(text):
    return text.encode()


def c_divide(a, b):
    """a / b with IEEE semantics (Python raises on a zero divisor)."""
    if b != 0 or b != b:
        return a / b
    if a != a:
        return a
    if a == 0:
        return math.inf - math.inf  # the NaN this processor makes for 0/0
    return math.copysign(math.inf, math.copysign(1.0, a) * math.copysign(1.0, b))


def load_library(path):
    library = ctypes.CDLL(os.path.realpath(path))
    reals = {"Black": 5, "ImpliedBlackVolatility": 5, "NormalisedBlack": 3, "BlackAccuracyFactor": 3}
    for name, count in reals.items():
        getattr(library, name).restype = ctypes.c_double
        getattr(library, name).argtypes = [ctypes.c_double] * count
    for name in ("Revision", "Bitness"):
        getattr(library, name).restype = ctypes.c_int
        getattr(library, name).argtypes = []
    for name in ("DLLName", "DLLDirectory", "BuildDate", "CompilerVersion", "CPUName", "BuildConfiguration"):
        getattr(library, name).restype = ctypes.c_char_p
        getattr(library, name).argtypes = []
    return library


def base_name(path):
    return re.split(r"[/\\]", path)[-1]


def parse_number_of_points(text):
    value = c_strtod(text)
    n = int(value) if -2147483649.0 < value < 2147483648.0 else 0
    return max(n, 4)


class Report:
    """Text of standard output with the flush points, as counts of lines."""

    def __init__(self):
        self.text = ""
        self.flushes = []

    def print(self, text):
        self.text += text

    def flush(self):
        self.flushes.append(self.text.count("\n"))


def identification_line(lib):
    directory = lib.DLLDirectory().decode()
    build_date = lib.BuildDate().decode()
    compiler = lib.CompilerVersion().decode()
    cpu = lib.CPUName().decode()
    configuration = lib.BuildConfiguration().decode()
    bitness = lib.Bitness()
    revision = lib.Revision()
    name = lib.DLLName().decode()
    return c_format("\nLoaded %s revision %d [%d bit %s running on %s] compiled with %s on %s from %s .\n\n",
                    S(name), I(revision), I(bitness), S(configuration), S(cpu), S(compiler), S(build_date),
                    S(directory))


def grid_and_prices(lib, report, x, n, reciprocal_lower, reciprocal_upper):
    half = n // 2
    a = c_fabs(x)
    K = c_exp(a)
    sqrt_K = c_sqrt(K)
    s_c = c_sqrt(2 * a) if 2 * a > DBL_EPSILON else c_sqrt(DBL_EPSILON)
    beta_mid = lib.NormalisedBlack(-a, s_c, 1.0)
    beta_max, s_max, l = 0.0, DBL_MAX, 1.0
    while s_max >= DBL_MAX and l < 2.0 ** 31:
        beta_max = c_exp(-a / 2) * (1 - l * DBL_EPSILON)
        s_max = lib.ImpliedBlackVolatility(beta_max * sqrt_K, 1.0, K, 1.0, 1.0)
        l *= 2
    step_log = (c_log(beta_mid) + MINUS_LOG_BETA_MIN) * reciprocal_lower
    grid = [lib.ImpliedBlackVolatility(c_exp(float(i) * step_log - MINUS_LOG_BETA_MIN) * sqrt_K, 1.0, K, 1.0, 1.0)
            for i in range(half)]
    step_lin = (s_max - s_c) * reciprocal_upper
    grid += [float(t - half + 1) * step_lin + s_c for t in range(half, n)]
    sigma = list(grid)
    price = []
    for j in range(n):
        price.append(lib.Black(1.0, K, sigma[j], 1.0, 1.0))
        if not price[j] > 0:
            report.print(c_format("%d: Black(%.17g,%.17g,%.17g,%.17g,%.17g) returned %g.\n",
                                  I(j), D(1.0), D(K), D(sigma[j]), D(1.0), D(1.0), D(price[j])))
            report.flush()
    near_the_money = not a >= 0.0001
    report.print(c_format(
        "#\n# |x|=%.16g\tnumber_of_points=%d\tbeta_min=%g\tbeta_mid=%g\tbeta_max=%s%G\ts_min=%g\ts_mid=%g\ts_max=%g\n",
        D(a), I(n), D(BETA_MIN), D(beta_mid), S("1-" if near_the_money else ""),
        D(c_fabs(1 - beta_max) if near_the_money else beta_max), D(grid[0]), D(grid[half - 1]), D(grid[n - 1])))
    report.flush()
    return a, K, sigma, price


def timed_inversion(lib, report, n, a, K, sigma, price):
    i = 0
    while i < n and (price[i] <= 0 or sigma[i] <= 0):
        i += 1
    w = n - 1
    while w >= 0 and not (price[w] < 1 and sigma[w] < DBL_MAX):
        w -= 1
    evaluations = w - i + 1 if i <= w else 0
    implied = {j: lib.ImpliedBlackVolatility(price[j], 1.0, K, 1.0, 1.0) for j in range(i, w + 1)}
    successful, volatility_sum, ratio_sum = 0, 0.0, 0.0
    for j in range(i, w + 1):
        G = implied[j]
        if G != G or G <= -DBL_MAX or G >= DBL_MAX:
            report.print(c_format("%d: ImpliedBlackVolatility(%.17g,%.17g,%.17g,%.17g,%.17g) returned %g.\n",
                                  I(j), D(price[j]), D(1.0), D(K), D(1.0), D(1.0), D(G)))
            report.flush()
            continue
        successful += 1
        volatility_sum += G
        f = lib.BlackAccuracyFactor(-a, sigma[j], 1.0)
        ratio_sum += c_divide(c_fabs(c_divide(G, sigma[j]) - 1), (c_fabs(c_divide(1.0, f)) + 1) * DBL_EPSILON)
    reciprocal = c_divide(1.0, float(successful))
    report.print(c_format("#\n# Total implied volatility evaluations: %d\tAverage time: ", I(evaluations)) + TIME +
                 c_format(" microseconds\tAverage volatility [%d]: %g\tAverage |(attained accuracy)/"
                          "(theoretically attainable accuracy)| : %g\n",
                          I(successful), D(reciprocal * volatility_sum), D(reciprocal * ratio_sum)))
    report.flush()
    return evaluations, ratio_sum, successful


def model_report(lib, argv):
    """The standard output of tavrix_timing for argv (at least 3 elements)."""
    assert len(argv) >= 3
    report = Report()
    program = base_name(argv[0])
    n = parse_number_of_points(argv[1])
    xs = [c_strtod(text) for text in argv[2:]]
    report.print(c_format("\n%s\t%d\t%g", S(program), I(n), D(xs[0])))
    for x in xs[1:]:
        report.print(c_format(" %g", D(x)))
    report.print("\n")
    report.print(identification_line(lib))
    report.flush()
    half = n // 2
    reciprocal_lower, reciprocal_upper = 1.0 / (half - 1), 1.0 / (n - half)
    total_evaluations, total_ratio_sum, total_successful = 0, 0.0, 0
    for x in xs:
        a, K, sigma, price = grid_and_prices(lib, report, x, n, reciprocal_lower, reciprocal_upper)
        evaluations, ratio_sum, successful = timed_inversion(lib, report, n, a, K, sigma, price)
        total_evaluations += evaluations
        total_ratio_sum += ratio_sum
        total_successful += successful
    report.print(c_format("\nAverage over %zu different values for x:  ", Z(len(xs))) + TIME +
                 c_format("  microseconds per evaluation (%zu successful evaluations in total).\n\nTotal average "
                          "|(attained accuracy)/(theoretically attainable accuracy)| : %g.\n",
                          Z(total_successful), D(c_divide(total_ratio_sum, float(total_successful)))))
    improvement_tenths = c_floor(c_divide(float(total_successful), total_ratio_sum) * 10 + 0.5)
    report.print(c_format("This means the method is on average %g times more accurate than what one could\n"
                          "hope for on the basis of first order error propagation analysis.\n",
                          D(improvement_tenths * 0.1)))
    report.print("\n")
    report.flush()
    return report


def model_report_in_fresh_process(library_path, argv, environment=None):
    """model_report in a child process, so that a stand-in library starts anew
    and reads the environment given here."""
    completed = subprocess.run([sys.executable, __file__, library_path] + list(argv), env=environment,
                               capture_output=True, text=True, check=False)
    if completed.returncode != 0:
        raise RuntimeError(f"report model failed for {argv}:\n{completed.stderr}")
    flush_line, text = completed.stdout.split("\n", 1)
    report = Report()
    report.text = text
    report.flushes = [int(count) for count in flush_line.split()]
    return report


# Time figures of the program's report: the per-x average and the grand average.
_TIME_PATTERNS = [re.compile(r"(\tAverage time: )([^\t\n]*)( microseconds\t)"),
                  re.compile(r"(different values for x:  )([^ \n]*)(  microseconds per evaluation)")]
_NUMBER = re.compile(r"-?(?:\d+(?:\.\d*)?(?:e[+-]\d+)?|inf|nan)")


def mask_times(text):
    """The report with both average-time figures replaced by TIME; a figure that
    is not a %g number fails."""
    def replace(match):
        assert _NUMBER.fullmatch(match.group(2)), f"time figure {match.group(2)!r} is not a %g number"
        return match.group(1) + TIME + match.group(3)
    for pattern in _TIME_PATTERNS:
        text = pattern.sub(replace, text)
    return text


# Set by test_arguments(): the emulator command (Wine) and the Windows
# launcher when the program under test is a Windows one, else None.
EMULATOR = None
LAUNCHER = None


def windows():
    return EMULATOR is not None


def windows_path(path):
    """The path as a Windows program under Wine sees it: drive Z: is the Linux root."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


_IDENTIFICATION = re.compile(r"^Loaded .* \.$", re.M)


def mask_identification(text):
    """The report with the identification line replaced by IDENTIFICATION."""
    return _IDENTIFICATION.sub("IDENTIFICATION", text, count=1)


def _text_lines(data, what):
    """Standard output or error as text with LF line ends; on Windows every line
    end must be CR LF (text mode) and no other CR may appear."""
    text = data.decode()
    if windows():
        lf_only = text.replace("\r\n", "")
        assert "\n" not in lf_only and "\r" not in lf_only, f"{what} has line ends other than CR LF: {text!r}"
        text = text.replace("\r\n", "\n")
    return text


class Run:
    def __init__(self, status, stdout, stderr, flushes, windows_exit_code=None):
        self.status, self.stdout, self.stderr, self.flushes = status, stdout, stderr, flushes
        self.windows_exit_code = windows_exit_code  # the whole 32-bit code, signed, on Windows

    def stdout_flushes_in_lines(self):
        """Each fflush(stdout) as the count of report lines written before it;
        a flush that is not at the end of a line fails."""
        counts = []
        encoded = self.stdout.encode()
        assert not windows(), "flush points are recorded on Linux only"
        for stream, offset in self.flushes:
            if stream == "stdout":
                assert offset == 0 or encoded[offset - 1:offset] == b"\n", f"stdout flushed inside a line at {offset}"
                counts.append(encoded[:offset].count(b"\n"))
        return counts


def run_program(executable, arguments, argv0=None, flush_recorder=None, environment=None, cwd=None,
                preexec_fn=None):
    """Runs tavrix_timing with standard output and error sent to files, and the
    flush recorder preloaded when given. With executable None, argv0 is looked up
    as a shell would (through PATH when it holds no slash, else from cwd). The environment is the caller's
    without LD_PRELOAD and LD_LIBRARY_PATH, plus the given variables.

    Windows: executable is run through the emulator and the launcher, with argv0
    as its argv[0] (by default its full Windows path, as a Windows shell gives it);
    there is no flush recorder, so the run's flushes are None."""
    env = {key: value for key, value in os.environ.items() if key not in ("LD_PRELOAD", "LD_LIBRARY_PATH")}
    env.update(environment or {})
    if windows():
        return _run_windows_program(executable, arguments, argv0, env, cwd)
    with tempfile.TemporaryDirectory() as folder:
        log_path = os.path.join(folder, "flushes")
        if flush_recorder:
            env["LD_PRELOAD"] = os.path.realpath(flush_recorder)
            env["TAVRIX_TIMING_FLUSH_LOG"] = log_path
        with open(os.path.join(folder, "out"), "w+b") as out, open(os.path.join(folder, "err"), "w+b") as err:
            completed = subprocess.run([argv0 if argv0 is not None else executable] + list(arguments),
                                       executable=executable, stdout=out, stderr=err, env=env, cwd=cwd,
                                       preexec_fn=preexec_fn, check=False)
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read().decode(), err.read().decode()
        flushes = []
        if os.path.exists(log_path):
            with open(log_path) as log:
                flushes = [(stream, int(offset)) for stream, offset in (line.split() for line in log)]
    return Run(completed.returncode, stdout, stderr, flushes)


def _run_windows_program(executable, arguments, argv0, env, cwd):
    # Wine now and then fails to start a program at all: no exit code written, nothing
    # printed. Such a start is tried again, at most twice (as cmake/run_under_wine.sh does
    # for the programs CMake starts); a run that printed anything or left its exit code
    # is never repeated, so a real failure still fails.
    for attempt in range(3):
        run = _run_windows_program_once(executable, arguments, argv0, env, cwd)
        if run.windows_exit_code is not None or run.stdout or run.stderr:
            return run
        sys.stderr.write("report_model: Wine did not start %s (attempt %d of 3)\n" % (executable, attempt + 1))
    return run


def _run_windows_program_once(executable, arguments, argv0, env, cwd):
    assert executable is not None and LAUNCHER is not None
    with tempfile.TemporaryDirectory() as folder:
        exit_code_file = os.path.join(folder, "exit_code")
        command = EMULATOR + [LAUNCHER, windows_path(exit_code_file), windows_path(executable),
                              argv0 if argv0 is not None else windows_path(executable)] + list(arguments)
        with open(os.path.join(folder, "out"), "w+b") as out, open(os.path.join(folder, "err"), "w+b") as err:
            completed = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env, cwd=cwd,
                                       check=False)
            out.seek(0)
            err.seek(0)
            stdout, stderr = _text_lines(out.read(), "standard output"), _text_lines(err.read(), "standard error")
        windows_exit_code = None
        if os.path.exists(exit_code_file):
            with open(exit_code_file) as file:
                windows_exit_code = int(file.read())
    return Run(completed.returncode, stdout, stderr, None, windows_exit_code)


def compare_lines(expected, actual):
    """'' if equal, else the first differing lines, with the line number."""
    expected_lines, actual_lines = expected.split("\n"), actual.split("\n")
    for number, (e, a) in enumerate(zip(expected_lines, actual_lines), start=1):
        if e != a:
            return f"line {number} differs:\n  expected: {e!r}\n  actual:   {a!r}"
    if len(expected_lines) != len(actual_lines):
        return (f"{len(expected_lines)} lines expected, {len(actual_lines)} printed; first extra line: "
                f"{(expected_lines + actual_lines)[min(len(expected_lines), len(actual_lines))]!r}")
    return ""


def check_report(run, expected, same_identification=True):
    """Problems of a run against the model's report: text line by line with the
    times masked, exit status 0, nothing on standard error, and the flushes
    (where they were recorded). same_identification False: the identification
    line is left out of the comparison (the model reads another build of the library)."""
    problems = []
    expected_text, actual_text = expected.text, mask_times(run.stdout)
    if not same_identification:
        expected_text, actual_text = mask_identification(expected_text), mask_identification(actual_text)
    difference = compare_lines(expected_text, actual_text)
    if difference:
        problems.append(difference)
    if run.status != 0:
        problems.append(f"exit status {run.status}, expected 0")
    if run.stderr:
        problems.append(f"standard error not empty: {run.stderr!r}")
    if run.flushes is None:
        return problems
    flushes = run.stdout_flushes_in_lines()
    if flushes != expected.flushes:
        problems.append(f"stdout flushed after lines {flushes}, expected after {expected.flushes}")
    other = [entry for entry in run.flushes if entry[0] != "stdout"]
    if other:
        problems.append(f"unexpected flushes of other streams: {other}")
    return problems


def test_arguments():
    """The tests' command line. Linux: --program, --library, --fault-library and
    --flush-recorder. Windows: --program and --fault-program (the copy of
    tavrix_timing.exe beside the Windows stand-in), --library and --fault-library
    of the Linux build for the model, --emulator (once per word of the command)
    and --launcher; --linux-program for the tests that compare the two builds."""
    global EMULATOR, LAUNCHER
    parser = argparse.ArgumentParser()
    for name in ("program", "library", "fault-library"):
        parser.add_argument("--" + name, required=True)
    for name in ("flush-recorder", "launcher", "fault-program", "linux-program"):
        parser.add_argument("--" + name)
    parser.add_argument("--emulator", action="append")
    parsed = parser.parse_args()
    if parsed.emulator is not None:
        EMULATOR = parsed.emulator
        LAUNCHER = parsed.launcher
        assert LAUNCHER and parsed.fault_program, "Windows runs need --launcher and --fault-program"
    else:
        assert parsed.flush_recorder, "Linux runs need --flush-recorder"
    return parsed


if __name__ == "__main__":
    model = model_report(load_library(sys.argv[1]), sys.argv[2:])
    sys.stdout.write(" ".join(str(count) for count in model.flushes) + "\n" + model.text)
