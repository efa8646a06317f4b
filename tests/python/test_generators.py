"""The generators on small tables: what a broken table is told, and what the
class flags make of the bridge classes."""

import os
import textwrap

import pytest

from testkit import generator

generate = generator("generate")
generate_bridges = generator("generate_bridges")

# A registry entry and a class to build rows on; internal classes need no
# descriptions.
PRELUDE = """\
include "a.h"
type _p_char  char * = char
class A = ns::A  bridge internal
"""


def run(tmp_path, text):
    """The outputs generated from the table PRELUDE + `text`."""
    path = tmp_path / "t.table"
    path.write_text(PRELUDE + textwrap.dedent(text))
    out = str(tmp_path)
    return generate.generate(str(path), os.path.join(out, "w.cpp"), os.path.join(out, "w_types.h"),
                             os.path.join(out, "w.py"))


def message(tmp_path, error, text):
    with pytest.raises(error) as e:
        run(tmp_path, text)
    return str(e.value).replace(str(tmp_path / "t.table"), "TABLE")


TABLE_ERRORS = [
    # (case, rows after the prelude, message)
    ("mangled name of no display name", "type _p_B  C * = C\n",
     "TABLE:4: _p_B is not the mangled form of any of ['C *']"),
    ("registry entry of a non-pointer", "type _p_B  B = B\n",
     "TABLE:4: mangled names are made from pointer types: 'B'"),
    ("undeclared type in a row", "  fn  Get() -> ns::B *\n",
     "TABLE:4: no registry entry for declared type 'ns::B *'"),
    ("undeclared type as argument", "  fn  Set(c_b: Nope &) -> void\n",
     "TABLE:4: no registry entry for declared type 'Nope &'"),
    ("parameter without name", "  fn  Set(n_a: int, float) -> void\n",
     "TABLE:4: parameter 2 has no name: 'float' (write name: type)"),
    ("pure spelling its own names", "  vfn Op(n_a: int) -> void  pure=n_a\n",
     "TABLE:4: pure takes no names: the row's parameter names spell its text"),
    ("unreadable row", "  fn  Get( -> int\n", "TABLE:4: bad row 'fn  Get( -> int'"),
    ("unreadable new row", "  new int\n", "TABLE:4: bad new row"),
    ("unreadable class line", "class = B\n", "TABLE:4: bad class line"),
    ("class flag left over from two flags", "class B = B  bridge director\n",
     "TABLE:4: class B: unknown flag 'director'"),
    ("destructor slot not one of the two", "class B = B  bridge dtor=first\n",
     "TABLE:4: class B: flag dtor is spelled dtor=after-ops or dtor=last"),
    ("flag without value given one", "class B = B  bridge=yes\n",
     "TABLE:4: class B: flag bridge is spelled bridge"),
    ("abstract plain class", "class B = B  abstract\n",
     "TABLE:4: class B: only a bridge class is abstract"),
    ("unknown base", "class B : Nope = B  internal\n", "TABLE:4: class B: unknown base Nope"),
    ("class without description", "class B = B  bridge\n", "TABLE:4: class B has no description"),
    ("row without description", 'class B = B  "A b."\n  fn  X(n_a: int) -> void\n',
     'TABLE:5: B_X has no description (end the row with "...")'),
    ("description with a hash", 'class B = B  "A b, #1."\n  fn  X() -> void  "X #2."\n  fn  X(n_a: int) -> int\n',
     'TABLE:6: B_X has no description (end the row with "...")'),
    ("row after the classes", "globals\n  fn  X() -> void\n", "TABLE:5: row outside a class: 'fn  X() -> void'"),
    ("two entries under one key", "type _p_ns__A  ns::A * = ns::A\n", "two entries are keyed _p_ns__A"),
    ("one function in two places", "  fn  X() -> void\n  fn  Y() -> void\n  fn  X() -> int\n",
     "functions listed twice: A_X"),
    ("hand-back of neither kind", "  fn  X() -> char *  handback=maybe\n",
     "A_X: handback is 'called' or 'returned'"),
    ("untyped result", "  fn  X() -> void *\n", "A_X: untyped results are not supported"),
    ("constant of a class type", "globals\ncvar K : char * = k\n", "cvar K: scalar types only"),
]


@pytest.mark.parametrize("case,rows,expected", TABLE_ERRORS, ids=[c[0] for c in TABLE_ERRORS])
def test_broken_table_is_refused_with_its_line_and_reason(tmp_path, case, rows, expected):
    assert message(tmp_path, generate.TableError, rows) == expected


OWNERSHIP_ERRORS = [
    # (case, rows after the prelude, message)
    ("taking a number", "  fn  X(n_a: int) -> void  takes=2\n",
     "A_X: argument 2 is not an object of a wrapped class"),
    ("taking an argument the row lacks", "  fn  X() -> void  takes=2\n", "A_X: no argument 2"),
    ("taking for an unknown holder", "  fn  X(p_a: ns::A *) -> void  takes=2@nowhere\n",
     "A_X: takes=N[@world|@runner][?][~], not '2@nowhere'"),
    ("taking on a true answer that is no bool", "  fn  X(p_a: ns::A *) -> int  takes=2?\n",
     "A_X: takes=...? needs a bool result"),
    ("taking for the called object of a class-wide function", "  static X(p_a: ns::A *) -> void  takes=1\n",
     "A_X: a class-wide function takes for a named holder"),
    ("letting go without taking", "  fn  X() -> void  releases=f\n", "A_X: releases=<function> goes with takes="),
    ("keeping for what was let go without letting go", "  fn  X(p_a: ns::A *) -> void  keeps=2@released\n",
     "A_X: keeps=...@released needs releases="),
    ("keeping a number", "  fn  X(n_a: int) -> void  keeps=2\n",
     "A_X: argument 2 is not an object of a wrapped class"),
    ("a view of no object", "  static X() -> ns::A *  view\n", "A_X: a view needs a called object"),
    ("made of a number", "  fn  X() -> int  made\n",
     "A_X: made is a pointer result of a library class, not a view or part"),
    ("made of a part", "  fn  X() -> ns::A *  made part\n",
     "A_X: made is a pointer result of a library class, not a view or part"),
    ("an array of a class", "  fn  X() -> ns::A *  array\n", "A_X: array is a pointer result of a plain type"),
    ("keeping alive no argument", "  static X(p_a: ns::A *) -> ns::A *  keepalive=2\n",
     "A_X: keepalive=N names an argument, not '2'"),
]


@pytest.mark.parametrize("case,rows,expected", OWNERSHIP_ERRORS, ids=[c[0] for c in OWNERSHIP_ERRORS])
def test_broken_ownership_flag_is_refused_with_its_reason(tmp_path, case, rows, expected):
    assert message(tmp_path, generate.TableError, rows) == expected


RANGE_ERRORS = [
    ("range of a string", "  fn  X(str_a: std::string) -> void  range=2:ns::R\n",
     "A_X: argument 2 is not a number"),
    ("range of an argument the row lacks", "  fn  X(d_a: double) -> void  range=2,3:ns::R\n",
     "A_X: no argument 3"),
    ("range without its constant", "  fn  X(d_a: double) -> void  range=2\n",
     "A_X: range=N[,N...]:<range constant>, not '2'"),
]


@pytest.mark.parametrize("case,rows,expected", RANGE_ERRORS, ids=[c[0] for c in RANGE_ERRORS])
def test_broken_range_flag_is_refused_with_its_reason(tmp_path, case, rows, expected):
    assert message(tmp_path, generate.TableError, rows) == expected


def many(n):
    return ", ".join("n_%d: int" % i for i in range(n))


BRIDGE_ERRORS = [
    ("one argument more than a call holds", "  vfn Op(%s) -> void\n" % many(generate_bridges.MAX_ARGS + 1),
     "bridge of A: A_Op: at most %d arguments cross the bridge" % generate_bridges.MAX_ARGS),
    ("scalar the bridge does not convert", "  vfn Op(n_a: ptrdiff_t) -> void\n",
     "bridge of A: type 'ptrdiff_t' cannot cross the bridge"),
    ("untyped argument", "  vfn Op(p_a: void *) -> void\n", "bridge of A: type 'void *' cannot cross the bridge"),
    ("Python object result", "  vfn Op() -> PyObject *\n",
     "bridge of A: type 'PyObject *' cannot cross the bridge"),
]


@pytest.mark.parametrize("case,rows,expected", BRIDGE_ERRORS, ids=[c[0] for c in BRIDGE_ERRORS])
def test_row_that_cannot_cross_the_bridge_is_refused(tmp_path, case, rows, expected):
    assert message(tmp_path, generate_bridges.BridgeError, rows) == expected


def test_most_arguments_a_call_holds_are_accepted(tmp_path):
    outputs = run(tmp_path, "  vfn Op(%s) -> void\n" % many(generate_bridges.MAX_ARGS))
    source = next(text for path, text in outputs.items() if path.endswith(generate_bridges.SOURCE))
    assert source.count("call.Arg(") == generate_bridges.MAX_ARGS


# Which operations may run natively when the script's class leaves them to
# the library: only where every module function of the name, on the class
# and its bases, does nothing but the marked call.
NATIVE_SHORTCUTS = [
    # (case, rows after the prelude, shortcut taken)
    ("plain virtual row", "  vfn Op() -> int\n", True),
    ("reference result handed back", "  vfn Op() -> ns::A &  handback=called view\n", True),
    ("no native implementation", "  vfn Op() -> int  pure\n", False),
    ("a hand-over", "  vfn Op() -> bool  takes=1\n", False),
    ("its own expression", "  vfn Op() -> int  {self->Other()}\n", False),
    ("a range check", "  vfn Op(n_a: int) -> void  range=2:ns::A::RANGE\n", False),
]


@pytest.mark.parametrize("case,rows,taken", NATIVE_SHORTCUTS, ids=[c[0] for c in NATIVE_SHORTCUTS])
def test_operation_runs_natively_only_where_its_module_functions_only_call(tmp_path, case, rows, taken):
    outputs = run(tmp_path, rows)
    source = next(text for path, text in outputs.items() if path.endswith(generate_bridges.SOURCE))
    assert ("py_check_Op.Inherited(*this)" in source) == taken
    if taken:
        assert 'py_check_Op("Op", PyDirector_A_py_check_Op_flats)' in source
        assert 'PyDirector_A_py_check_Op_flats[] = {"A_Op", nullptr}' in source


def test_room_of_a_call_comes_from_its_one_definition(tmp_path):
    header = tmp_path / "PyDirectorCall.h"
    header.write_text("class Call {\n  static constexpr std::size_t kMaxArgs = 3;\n};\n")
    assert generate_bridges.read_max_args(str(header)) == 3
    header.write_text("class Call {};\n")
    with pytest.raises(generate_bridges.BridgeError, match="no kMaxArgs"):
        generate_bridges.read_max_args(str(header))


def test_main_reports_a_broken_table_on_one_line_and_fails(tmp_path, capsys):
    path = tmp_path / "t.table"
    path.write_text(PRELUDE + "  fn  Get() -> Nope *\n")
    outs = [str(tmp_path / n) for n in ("w.cpp", "w_types.h", "w.py")]
    assert generate.main(["generate.py", str(path)] + outs) == 1
    assert capsys.readouterr().err == \
        "generate.py: %s:4: no registry entry for declared type 'Nope *'\n" % path
    assert not any(os.path.exists(p) for p in outs)
