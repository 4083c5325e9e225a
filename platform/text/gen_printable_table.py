#!/usr/bin/env python3
"""Writes platform/text/printable_table.cc, the ranges of printable code points.

A code point is printable when its general category is a letter, mark, number, punctuation or
symbol (L*, M*, N*, P*, S*), or when it is U+0020 SPACE. The categories come from UnicodeData.txt
of the Unicode Character Database; the data version comes from the ReadMe.txt beside it.

Usage: platform/text/gen_printable_table.py [UCD_DIR] > platform/text/printable_table.cc
UCD_DIR defaults to /usr/share/unicode (Debian package unicode-data).
"""

import os
import re
import sys

PRINTABLE_MAJOR_CATEGORIES = "LMNPS"
SPACE = 0x20
MAX_CODE_POINT = 0x10FFFF


def read_version(ucd_dir):
    with open(os.path.join(ucd_dir, "ReadMe.txt"), encoding="utf-8") as f:
        match = re.search(r"Version (\d+\.\d+\.\d+)", f.read())
    if not match:
        sys.exit("gen_printable_table: no version found in ReadMe.txt")
    return match.group(1)


def read_categories(ucd_dir):
    """Yields (first, last, category) per entry, joining "<..., First>"/"<..., Last>" pairs."""
    range_start = None
    with open(os.path.join(ucd_dir, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            code, name, category = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                range_start = code
                continue
            if name.endswith(", Last>"):
                if range_start is None:
                    sys.exit("gen_printable_table: range end without start at %04X" % code)
                yield range_start, code, category
                range_start = None
                continue
            yield code, code, category
    if range_start is not None:
        sys.exit("gen_printable_table: unterminated range at %04X" % range_start)


def printable_ranges(entries):
    ranges = []
    for first, last, category in sorted(entries):
        if category[0] not in PRINTABLE_MAJOR_CATEGORIES and not first == last == SPACE:
            continue
        if last > MAX_CODE_POINT:
            sys.exit("gen_printable_table: code point beyond U+10FFFF")
        if ranges and ranges[-1][1] + 1 >= first:
            ranges[-1][1] = max(ranges[-1][1], last)
        else:
            ranges.append([first, last])
    return ranges


def main():
    ucd_dir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    version = read_version(ucd_dir)
    ranges = printable_ranges(read_categories(ucd_dir))
    out = sys.stdout
    out.write("// Generated from Unicode %s by: platform/text/gen_printable_table.py > "
              "platform/text/printable_table.cc\n" % version)
    out.write("// Do not edit. The categories come from UnicodeData.txt in %s.\n" % ucd_dir)
    out.write("#include <algorithm>\n")
    out.write("#include <iterator>\n")
    out.write("\n")
    out.write('#include "platform/text/printable.h"\n')
    out.write("\n")
    out.write("namespace platform {\n")
    out.write("namespace {\n")
    out.write("\n")
    out.write("struct Range {\n")
    out.write("  char32_t first;\n")
    out.write("  char32_t last;\n")
    out.write("};\n")
    out.write("\n")
    out.write("// Disjoint, non-adjacent, in ascending order.\n")
    out.write("// clang-format off\n")
    out.write("constexpr Range kPrintableRanges[] = {\n")
    for first, last in ranges:
        out.write("    {0x%04X, 0x%04X},\n" % (first, last))
    out.write("};\n")
    out.write("// clang-format on\n")
    out.write("\n")
    out.write("}  // namespace\n")
    out.write("\n")
    out.write("bool IsPrintable(char32_t c) {\n")
    out.write("  // The first range whose end is not below c is the only one that can hold it.\n")
    out.write("  const Range* it = std::lower_bound(std::begin(kPrintableRanges), "
              "std::end(kPrintableRanges), c,\n")
    out.write("                                     [](const Range& r, char32_t v) "
              "{ return r.last < v; });\n")
    out.write("  return it != std::end(kPrintableRanges) && it->first <= c;\n")
    out.write("}\n")
    out.write("\n")
    out.write("}  // namespace platform\n")


if __name__ == "__main__":
    main()
