#!/usr/bin/env python3
"""Turns quarvel.table into the module's C++ and the quarvel Python module.

usage: generate.py TABLE OUT_CPP OUT_TYPES_H OUT_PY

The format of the table is described at the top of the table itself.
Standard library only; the outputs are build products, never edited.
"""

import os
import sys

import generate_bridges
from emit_module import generate_cpp, generate_types_h
from emit_quarvel_py import generate_py
from table_reader import TableError, load

# table_reader reads the table; emit_module writes the module's C++ and its
# type header (emit_ownership the hand-overs in it), generate_bridges the
# bridge classes, emit_quarvel_py quarvel.py.


def generate(table_path, out_cpp, out_h, out_py):
    """{path: text} of every output; raises TableError or BridgeError."""
    t = load(table_path)
    header_name = out_h.replace("\\", "/").rsplit("/", 1)[-1]
    # The bridge first: its errors name the class whose bridge fails.
    outputs = generate_bridges.outputs(t, os.path.dirname(out_cpp))
    outputs.update({
        out_cpp: generate_cpp(t, header_name),
        out_h: generate_types_h(t),
        out_py: generate_py(t),
    })
    return outputs


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    try:
        outputs = generate(*argv[1:])
    except (TableError, generate_bridges.BridgeError) as e:
        sys.stderr.write("generate.py: %s\n" % e)
        return 1
    for path, text in outputs.items():
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue  # unchanged: keep the time stamp, avoid rebuilds
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
