#!/usr/bin/env python3
"""Writes the seed corpora from the worked examples of the number patterns."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

EXAMPLES = [
    (0, ""), (42, ""), (-2, ""), (0.5, ""), (999999999999999, ""), (1e15, ""), (1.2e15, ""),
    (5.6789e-11, ""), (5.6789e-12, ""), (3.14159265358979, ""), (7, "000"), (0, "00"),
    (123, "00"), (-2, "00"), (9, "0"), (100, "0"), (7, "img000"), (1, "000###"), (0, "#"),
    (5459.4, "##,##0.00"), (334.9, "###0.00"), (100000, "#,###,###,###"), (1, "0,000,000,000"),
    (0.17, "#.00"), (9.9999999, "#0.000000"), (0.0049, "#.##"), (8.0995, "#.##"), (13, "#.0#"),
    (2.145, "#.00"), (16000, "#,"), (1900000, "0,,"), (1900000, "0,,.0"), (5, "0.00%"),
    (0.5, "0%"), (0.5, "0.00E+00"), (0.001, "0.00E+00"), (1.73245, "0.0000E+000"),
    (1.7, "0.0000E-000"), (47.11, ".0000E+0"), (19, "\\####\\#"), (1, "00\\c\\o\\p\\y"),
    (-5, "$#,##0;($#,##0)"), (-5, "$0"), (0, "$#,##0;;\\Z\\e\\r\\o"), (-1, '"pos";"neg";"zero"'),
    (0, '"pos";"neg"'), (-0.01, "0.0"), (5, "0\\"), (5, '"abc'),
]


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


for i, (value, pattern) in enumerate(EXAMPLES):
    write("fuzz_format_number", f"example{i:02}", struct.pack("<d", value) + pattern.encode("utf-16-le"))
    write("fuzz_parse", f"example{i:02}", bytes([i % 4]) + repr(value).encode("utf-16-le"))
for i, text in enumerate(["0", "100", " 255 ", "256", "-2", "1,000", "2,5", "x", ""]):
    write("fuzz_parse", f"text{i}", bytes([i % 4]) + text.encode("utf-16-le"))
# Two templates with tokens, a prefix and a suffix, From -2 up to a few numbers on.
write("fuzz_apply_rule", "two_templates", bytes([2, 3, 0, 2, 1, 2, 2, 0, 2, 1, 1, 2, 1, 5, 18, 9, 2, 7]))
write("fuzz_apply_rule", "empty", b"")
# A template with two tokens, a rule, Continue and a second rule; and one with a late template.
write("fuzz_lazy_chain", "two_rules", bytes([4, 0, 3, 1, 0, 1, 0, 2, 0, 0, 0, 0, 3, 2, 3, 0, 0, 1, 4, 2]))
write("fuzz_lazy_chain", "late_template", bytes([5, 0, 2, 0, 1, 2, 1, 0, 0, 2, 0, 0, 0, 1, 5, 1, 3, 2, 6, 1, 2, 0, 0, 3, 3, 0]))
write("fuzz_lazy_chain", "empty", b"")
