#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders every gnuplot script of the gallery and checks the pictures.

Each examples/*.gp script is run by gnuplot with the freshly built plug-in and
writes its PNG into a temporary folder. A script passes when gnuplot exits with
status 0 and prints nothing on standard error (no warning, no error), and its
PNG is a valid PNG (signature, IHDR, CRCs, zlib stream that decodes to the
image's rows) of the size the gallery expects, with more than a handful of
distinct pixel colours (a plot that drew nothing but its frame has two or three).
The pictures committed in docs/img/ are checked the same way, so the gallery
shows one picture per script at the size the script draws.

usage: gallery_test.py <gnuplot> <plug-in> <examples folder> <docs/img folder>
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# Width and height each script's terminal is set to.
EXPECTED_SIZES = {
    "black_implied_volatility_across_strikes": (800, 500),
    "attained_accuracy_heat_map": (1000, 700),
    "normalised_black_and_accuracy_factor": (900, 950),
    "tavrix_convergence": (1000, 650),
    "benchmark_report": (1000, 800),
    "black_delta_gamma_profile": (900, 550),
    "normal_model_smile": (800, 500),
    "black_scholes_merton_equity_chain": (1000, 800),
}
# A frame, tick labels and a title use two or three colours; every picture of
# the gallery draws curves, bars or a heat map in colours of their own.
MINIMUM_COLOURS = 5
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}  # PNG colour type -> samples per pixel


def chunks(data):
    """Yields (type, payload) of each chunk; raises ValueError on a bad length or CRC."""
    position = len(PNG_SIGNATURE)
    while position < len(data):
        if position + 12 > len(data):
            raise ValueError(f"truncated chunk header at byte {position}")
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        payload = data[position + 8:position + 8 + length]
        if len(payload) != length or position + 12 + length > len(data):
            raise ValueError(f"chunk {kind!r} at byte {position} runs past the end of the file")
        (crc,) = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        if zlib.crc32(kind + payload) != crc:
            raise ValueError(f"chunk {kind!r} at byte {position}: CRC mismatch")
        yield kind, payload
        position += 12 + length
        if kind == b"IEND":
            return
    raise ValueError("no IEND chunk")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfiltered_rows(raw, width, height, bits_per_pixel):
    """The image's scan lines with PNG filters 0-4 undone."""
    stride = (width * bits_per_pixel + 7) // 8
    left = max(1, bits_per_pixel // 8)  # bytes back to the corresponding byte of the previous pixel
    if len(raw) != height * (stride + 1):
        raise ValueError(f"image data holds {len(raw)} bytes, {height} rows of {stride} bytes need {height * (stride + 1)}")
    previous = bytearray(stride)
    rows = []
    for r in range(height):
        start = r * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - left] if i >= left else 0
            b = previous[i]
            c = previous[i - left] if i >= left else 0
            if kind == 0:
                break
            elif kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 0xFF
            else:
                raise ValueError(f"row {r}: unknown filter type {kind}")
        rows.append(bytes(line))
        previous = line
    return rows


def distinct_colours(rows, width, bit_depth, colour_type, palette):
    """The set of pixel colours: RGB triples of the palette, raw samples otherwise."""
    if bit_depth < 8:  # grey or palette indices packed several to a byte
        per_byte, mask = 8 // bit_depth, (1 << bit_depth) - 1
        samples = {(line[p // per_byte] >> (8 - bit_depth * (p % per_byte + 1))) & mask
                   for line in rows for p in range(width)}
    else:
        size = CHANNELS[colour_type] * bit_depth // 8
        samples = {line[i:i + size] for line in rows for i in range(0, width * size, size)}
    if colour_type != 3:
        return samples
    indices = {s if isinstance(s, int) else s[0] for s in samples}
    if max(indices) >= len(palette):
        raise ValueError(f"a pixel has colour index {max(indices)}, the palette holds {len(palette)} colours")
    return {palette[i] for i in indices}


def png_problems(path, expected_size):
    """An empty list for a valid, non-blank PNG of the expected size; what is wrong otherwise."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        return [f"cannot read it: {error}"]
    if not data.startswith(PNG_SIGNATURE):
        return [f"no PNG signature: starts with {data[:8]!r}"]
    try:
        found = list(chunks(data))
        if not found or found[0][0] != b"IHDR" or len(found[0][1]) != 13:
            return ["the first chunk is not a 13-byte IHDR"]
        width, height, bit_depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", found[0][1])
        problems = []
        if (width, height) != expected_size:
            problems.append(f"IHDR size {width}x{height}, expected {expected_size[0]}x{expected_size[1]}")
        if colour_type not in CHANNELS or interlace != 0:
            return problems + [f"colour type {colour_type}, interlace {interlace}: not a picture this test decodes"]
        palette = []
        for kind, payload in found:
            if kind == b"PLTE":
                palette = [payload[i:i + 3] for i in range(0, len(payload), 3)]
        if colour_type == 3 and not palette:
            return problems + ["an indexed-colour image without a PLTE chunk"]
        raw = zlib.decompress(b"".join(payload for kind, payload in found if kind == b"IDAT"))
        rows = unfiltered_rows(raw, width, height, CHANNELS[colour_type] * bit_depth)
        colours = distinct_colours(rows, width, bit_depth, colour_type, palette)
        if len(colours) < MINIMUM_COLOURS:
            problems.append(f"only {len(colours)} distinct pixel colours (at least {MINIMUM_COLOURS} wanted): blank")
        return problems
    except (ValueError, zlib.error) as error:
        return [str(error)]


def main():
    gnuplot, plugin_path, examples, committed = sys.argv[1:5]
    examples = os.path.abspath(examples)  # gnuplot runs in the temporary folder
    plugin = os.path.splitext(os.path.abspath(plugin_path))[0]  # gnuplot appends .so
    failures = []
    scripts = sorted(name[:-3] for name in os.listdir(examples) if name.endswith(".gp"))
    for name in sorted(set(EXPECTED_SIZES) - set(scripts)):
        failures.append(f"{name}.gp: listed in the gallery but missing from {examples}")

    with tempfile.TemporaryDirectory(prefix="tavrix_gallery_") as folder:
        for name in scripts:
            if name not in EXPECTED_SIZES:
                failures.append(f"{name}.gp: no expected picture size in {os.path.basename(__file__)}")
                continue
            png = os.path.join(folder, name + ".png")
            run = subprocess.run([gnuplot, "-e", f'plugin="{plugin}"; output="{png}"',
                                  os.path.join(examples, name + ".gp")],
                                 capture_output=True, text=True, timeout=600, cwd=folder)
            if run.returncode != 0 or run.stderr:
                failures.append(f"{name}.gp: gnuplot exit status {run.returncode}, standard error:\n{run.stderr}")
            if not os.path.exists(png):
                failures.append(f"{name}.gp wrote no {png}")
                continue
            for problem in png_problems(png, EXPECTED_SIZES[name]):
                failures.append(f"{name}.gp rendered {png}: {problem}")

    for name in scripts:
        if name in EXPECTED_SIZES:
            png = os.path.join(committed, name + ".png")
            if not os.path.exists(png):
                failures.append(f"{name}.gp has no committed picture {png}")
                continue
            for problem in png_problems(png, EXPECTED_SIZES[name]):
                failures.append(f"committed {png}: {problem}")

    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("every gallery script rendered a valid, non-blank PNG of its size, gnuplot printed nothing "
              "on standard error, and each has its committed picture")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
