#!/usr/bin/env python3
"""Turns quarvel.table into the module's C++ and the quarvel Python module.

usage: generate.py TABLE OUT_CPP OUT_TYPES_H OUT_PY

The format of the table is described at the top of the table itself.
Standard library only; the outputs are build products, never edited.
"""

import os
import re
import sys

import generate_bridges

SCALARS = {
    # declared type: (C++ type, argument conversion, candidate test, result)
    "int": ("int", "ArgInt", "CheckInt", "FromInt"),
    "unsigned int": ("unsigned int", "ArgUInt", "CheckUInt", "FromUInt"),
    "ptrdiff_t": ("std::ptrdiff_t", "ArgPtrdiff", "CheckInt", "FromInt"),
    "size_t": ("std::size_t", "ArgSize", "CheckUInt", "FromUInt"),
    "float": ("float", "ArgFloat", "CheckFloat", "FromDouble"),
    "double": ("double", "ArgDouble", "CheckDouble", "FromDouble"),
    "quarvel::QVTime": ("quarvel::QVTime", "ArgDouble", "CheckDouble", "FromDouble"),
    "bool": ("bool", "ArgBool", "CheckBool", "FromBool"),
    "std::string": ("std::string", "ArgString", "CheckString", "FromString"),
}


class TableError(Exception):
    pass


def mangle(display):
    """'list<int > *' -> '_p_listTint_t' (the pointed-to type, spelled out)."""
    base = display.strip()
    if not base.endswith("*"):
        raise TableError("mangled names are made from pointer types: %r" % display)
    base = base[:-1].rstrip()
    out = base.replace("::", "__")
    for a, b in (("<", "T"), (">", "t"), (",", "_"), (" ", "_"), ("*", "p")):
        out = out.replace(a, b)
    return "_p_" + out


def squash(text):
    return text.replace(" ", "")


def split_top(text, sep=","):
    """Splits at `sep` outside angle brackets."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return [p.strip() for p in parts]


class Entry:
    def __init__(self, mangled, displays, cpp):
        self.mangled = mangled
        self.displays = displays
        self.cpp = cpp
        self.accepts = []  # (Entry, derived cpp) besides itself
        self.index = None

    @property
    def ident(self):
        return "TYPE" + self.mangled


class Param:
    """One declared type as the messages show it."""

    def __init__(self, table, decl):
        self.nonnull = decl.endswith("!")
        self.decl = decl.rstrip("!").strip()
        d = self.decl
        self.entry = None
        if d in SCALARS:
            self.kind = "scalar"
        elif d == "void":
            self.kind = "void"
        elif d == "void *":
            self.kind = "voidptr"
        elif d == "obj":
            self.kind = "obj"
        elif d == "PyObject *":
            self.kind = "pyobject"  # a new reference, passed through
        else:
            if d.endswith("*"):
                self.kind, base = "pointer", d[:-1].strip()
            elif d.endswith("&"):
                self.kind, base = "reference", d[:-1].strip()
                if base.endswith(" const"):
                    base = base[: -len(" const")].strip()
                self.nonnull = True
            else:
                self.kind, base = "value", d
                self.nonnull = True
            self.entry = table.entry_for(base + " *")
            if self.entry is None:
                raise TableError("no registry entry for declared type %r" % d)

    @property
    def cpp(self):
        if self.kind == "scalar":
            return SCALARS[self.decl][0]
        return self.entry.cpp


class Function:
    """One module function: one or more candidates with the same name."""

    def __init__(self, name, kind, cls):
        self.name = name
        self.kind = kind  # method, static, new, delete, disown, register, member_set, member_get
        self.cls = cls
        self.candidates = []


class Candidate:
    def __init__(self, params, result, flags, body):
        self.params = params  # list of Param, the object (or Python object) first
        self.result = result  # Param
        self.flags = flags
        self.body = body


class Class:
    def __init__(self, name, bases, cpp, flags):
        self.name = name
        self.bases = bases
        self.cpp = cpp
        self.flags = flags
        self.functions = []
        self.entry = None

    @property
    def bridge(self):
        return "bridge" in self.flags


class Table:
    def __init__(self):
        self.includes = []
        self.entries = []
        self.classes = []
        self.globals = []  # ("cvar", name, type, expr) or ("int", name, value)
        self.functions = []

    def entry_for(self, display):
        want = squash(display)
        for e in self.entries:
            if any(squash(d) == want for d in e.displays):
                return e
        return None

    def class_named(self, name):
        for c in self.classes:
            if c.name == name:
                return c
        return None


ROW = re.compile(
    r"^(?P<kind>fn|vfn|static)\s+(?P<name>\w+)\s*\((?P<params>.*?)\)\s*->\s*(?P<tail>[^{]*?)"
    r"\s*(\{(?P<body>.*)\})?\s*$"
)
NEW = re.compile(r"^new\s*\((?P<params>.*)\)\s*$")
FLAG_WORDS = ("handback", "plainresult", "owned", "pure")


def parse(path):
    t = Table()
    pending_classes = []
    cls = None
    with open(path, encoding="utf-8") as f:
        physical = f.read().split("\n")
    lines = []  # (number, text), a trailing backslash continuing a line
    cont = None
    for lineno, text in enumerate(physical, 1):
        if cont is not None:
            cont = (cont[0], cont[1] + " " + text.strip())
        else:
            cont = (lineno, text)
        if cont[1].rstrip().endswith("\\"):
            cont = (cont[0], cont[1].rstrip()[:-1])
            continue
        lines.append(cont)
        cont = None
    for lineno, raw in lines:
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        try:
            word = line.split()[0]
            rest = line.strip()[len(word):].strip()
            if word == "include":
                t.includes.append("#include " + rest)
            elif word == "cpp":
                t.includes.append(rest)
            elif word == "type":
                mangled, rest2 = rest.split(None, 1)
                displays, cpp = rest2.rsplit("=", 1)
                names = [d.strip() for d in displays.split("|")]
                if not any(mangle(n) == mangled for n in names):
                    raise TableError("%s is not the mangled form of any of %s" % (mangled, names))
                t.entries.append(Entry(mangled, names, cpp.strip()))
            elif word == "class":
                m = re.match(r"^(\w+)\s*(?::\s*(.*?))?\s*=\s*(\S+)\s*(.*)$", rest)
                if not m:
                    raise TableError("bad class line")
                bases = [b.strip() for b in (m.group(2) or "").split(",") if b.strip()]
                cls = Class(m.group(1), bases, m.group(3), m.group(4).split())
                cls.entry = Entry(mangle(cls.cpp + " *"), [cls.cpp + " *"], cls.cpp)
                t.entries.append(cls.entry)
                t.classes.append(cls)
                pending_classes.append((cls, []))
            elif word == "globals":
                cls = None
            elif word == "cvar":
                m = re.match(r"^(\w+)\s*:\s*(.+?)\s*=\s*(.+)$", rest)
                t.globals.append(("cvar", m.group(1), m.group(2), m.group(3)))
            elif word == "int" and cls is None:
                name, value = [x.strip() for x in rest.split("=")]
                t.globals.append(("int", name, value))
            elif cls is not None:
                pending_classes[-1][1].append((lineno, line.strip()))
            else:
                raise TableError("row outside a class: %r" % line)
        except TableError as e:
            raise TableError("%s:%d: %s" % (path, lineno, e))
        except (ValueError, AttributeError) as e:
            raise TableError("%s:%d: cannot read %r (%s)" % (path, lineno, line, e))
    # Rows are read once every entry is known.
    for cls, rows in pending_classes:
        for lineno, row in rows:
            try:
                parse_row(t, cls, row)
            except TableError as e:
                raise TableError("%s:%d: %s" % (path, lineno, e))
    link_bases(t)
    return t


def params_of(t, text):
    return [Param(t, p) for p in split_top(text)] if text.strip() else []


def self_param(t, cls, nonnull=True):
    p = Param(t, cls.cpp + " *")
    p.nonnull = nonnull
    return p


def add_candidate(cls, name, kind, cand):
    fns = cls.functions
    if fns and fns[-1].name == name:
        fns[-1].candidates.append(cand)
        return
    fn = Function(name, kind, cls)
    fn.candidates.append(cand)
    fns.append(fn)


def parse_row(t, cls, row):
    word = row.split()[0]
    void = Param(t, "void")
    if word == "new":
        m = NEW.match(row)
        if not m:
            raise TableError("bad new row")
        params = params_of(t, m.group("params"))
        if cls.bridge:
            params = [Param(t, "obj")] + params
        add_candidate(cls, "new_" + cls.name, "new", Candidate(params, void, {}, None))
    elif word == "delete":
        m = re.match(r"^delete(?:\s+keep\s*\{(.*)\})?\s*$", row)
        add_candidate(cls, "delete_" + cls.name, "delete",
                      Candidate([self_param(t, cls, False)], void, {"keep": m.group(1)}, None))
    elif word == "disown":
        add_candidate(cls, "disown_" + cls.name, "disown",
                      Candidate([self_param(t, cls, False)], void, {}, None))
    elif word == "register":
        add_candidate(cls, cls.name + "_register", "register", Candidate([], void, {}, None))
    elif word == "member":
        m = re.match(r"^member\s+(\w+)\s*:\s*(.+)$", row)
        name, decl = m.group(1), m.group(2).strip()
        value = Param(t, decl)
        body_set = "if (self) self->%s = a2" % name
        add_candidate(cls, "%s_%s_set" % (cls.name, name), "member_set",
                      Candidate([self_param(t, cls, False), value], void, {}, body_set))
        add_candidate(cls, "%s_%s_get" % (cls.name, name), "member_get",
                      Candidate([self_param(t, cls)], Param(t, "double" if decl == "quarvel::QVTime" else decl),
                                {}, "self->%s" % name))
    else:
        m = ROW.match(row)
        if not m:
            raise TableError("bad row %r" % row)
        kind = m.group("kind")
        params = params_of(t, m.group("params"))
        if kind != "static":
            params = [self_param(t, cls)] + params
        flags = {}
        words = m.group("tail").split()
        while words and words[-1].partition("=")[0] in FLAG_WORDS:
            k, _, v = words.pop().partition("=")
            flags[k] = v or True
        result = " ".join(words)
        if kind == "vfn":
            flags["virtual"] = True
        add_candidate(cls, cls.name + "_" + m.group("name"), "static" if kind == "static" else "method",
                      Candidate(params, Param(t, result), flags, m.group("body")))


def link_bases(t):
    def ancestors(c, seen):
        for b in c.bases:
            bc = t.class_named(b)
            entry = bc.entry if bc else t.entry_for(b + " *")
            if entry is None:
                raise TableError("class %s: unknown base %s" % (c.name, b))
            if entry not in seen:
                seen.append(entry)
                if bc:
                    ancestors(bc, seen)
        return seen

    for c in t.classes:
        for a in ancestors(c, []):
            a.accepts.append((c.entry, c.cpp))


# ---- C++ ---------------------------------------------------------------------


def cstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit_conversions(out, fn, cand, offset=1):
    """Parses the tuple and converts every argument; names o<n>, v<n>, a<n>."""
    n = len(cand.params)
    names = ", ".join("&o%d" % (i + 1) for i in range(n))
    if n:
        out.append("  PyObject %s;" % ", ".join("*o%d = nullptr" % (i + 1) for i in range(n)))
        out.append('  if (!PyArg_ParseTuple(args, "%s:%s", %s)) return nullptr;' % ("O" * n, fn.name, names))
    else:
        out.append('  if (!PyArg_ParseTuple(args, ":%s")) return nullptr;' % fn.name)
    for i, p in enumerate(cand.params):
        k = i + offset
        o, v, a = "o%d" % k, "v%d" % k, "a%d" % k
        fnq = cstr(fn.name)
        dq = cstr(p.decl)
        if p.kind == "obj":
            continue
        if p.kind == "scalar":
            cpp, conv, _, _ = SCALARS[p.decl]
            out.append("  %s %s{};" % (cpp, a))
            out.append("  if (!pyproxy::%s(%s, &%s, %s, %d, %s)) return nullptr;" % (conv, o, a, fnq, k, dq))
        elif p.kind == "voidptr":
            out.append("  void* %s = nullptr;" % a)
            out.append("  if (!pyproxy::ArgVoidPtr(%s, &%s, %s, %d, %s)) return nullptr;" % (o, a, fnq, k, dq))
        else:
            var = "self" if (i == 0 and fn.kind not in ("static", "new")) else (a if p.kind == "pointer" else v)
            flags = ", pyproxy::CONVERT_DISOWN" if fn.kind == "delete" else ""
            out.append("  %s* %s = nullptr;" % (p.cpp, var))
            out.append("  if (!pyproxy::ArgPtr(%s, &%s, quarvel_py::Type(quarvel_py::%s), %s, %d, %s, %s%s)) return nullptr;"
                       % (o, var, p.entry.ident, fnq, k, dq, "true" if p.nonnull else "false", flags))
            if p.kind in ("reference", "value") and var != "self":
                out.append("  %s& %s = *%s;" % (p.cpp, a, v))


def call_args(cand, skip_first):
    ps = cand.params[1:] if skip_first else cand.params
    first = 2 if skip_first else 1
    return ", ".join("a%d" % (first + i) for i, p in enumerate(ps) if p.kind != "obj")


def emit_result(out, fn, cand, expr):
    r = cand.result
    flags = cand.flags
    if r.kind == "void":
        out.append("    %s;" % expr)
        out.append("    res = Py_NewRef(Py_None);")
        return
    if r.kind == "scalar":
        out.append("    res = pyproxy::%s(%s);" % (SCALARS[r.decl][3], expr))
        return
    if r.kind == "pyobject":
        out.append("    res = %s;" % expr)
        return
    ty = "quarvel_py::Type(quarvel_py::%s)" % r.entry.ident
    if r.kind == "value":
        out.append("    res = pyproxy::ResultCopy(%s, %s);" % (expr, ty))
        return
    if r.kind == "voidptr":
        raise TableError("%s: untyped results are not supported" % fn.name)
    addr = "&(%s)" % expr if r.kind == "reference" else "(%s)" % expr
    out.append("    %s* r = %s;" % (r.cpp, addr))
    direct = "false" if flags.get("plainresult") else "true"
    if flags.get("owned"):
        out.append("    res = pyproxy::NewPointerObj(r, %s, pyproxy::POINTER_OWN, pyproxy::LiveKey(r));" % ty)
    else:
        out.append("    res = pyproxy::ResultPtr(r, %s, %s);" % (ty, direct))
    hb = flags.get("handback")
    if hb == "called":
        out.append("    pyproxy::HandBack(self, static_cast<void*>(r), res);")
    elif hb == "returned":
        out.append("    pyproxy::HandBack(r, static_cast<void*>(r), res);")
    elif hb:
        raise TableError("%s: handback is 'called' or 'returned'" % fn.name)


def emit_candidate(out, fn, cand, cname):
    cls = fn.cls
    out.append("static PyObject* %s(PyObject* args) {" % cname)
    emit_conversions(out, fn, cand)
    if fn.kind == "new":
        ctor_args = call_args(cand, cls.bridge)
        out.append("  %s* self = nullptr;" % cls.cpp)
        out.append("  try {")
        plain = "    self = new %s(%s);" % (cls.cpp, ctor_args)
        if cls.bridge:
            out.append("    if (o1 == Py_None) {")
            if "abstract" in cls.flags:
                out.append("      return pyproxy::AbstractClassError();")
            else:
                out.append("      self = pyproxy::NewPlain<%s>(%s);" % (cls.cpp, ctor_args))
            out.append("    } else {")
            if "director" in cls.flags:
                dargs = ", ".join(["o1"] + ([ctor_args] if ctor_args else []))
                out.append("      self = pyproxy::TrackDirector(new PyDirector_%s(%s));" % (cls.name, dargs))
            else:
                # The bridge class comes with the subclassing bridge: a
                # 'director' flag on the class line builds it here.
                out.append('      PyErr_SetString(PyExc_NotImplementedError, "%s: no bridge class PyDirector_%s");'
                           % (fn.name, cls.name))
                out.append("      return nullptr;")
            out.append("    }")
        else:
            out.append(plain)
        out.append("  } catch (...) {")
        out.append("    return pyproxy::HandleException();")
        out.append("  }")
        out.append("  return pyproxy::ResultNew(self, quarvel_py::Type(quarvel_py::%s));" % cls.entry.ident)
        out.append("}")
        return
    if fn.kind == "delete":
        out.append("  if (!self) Py_RETURN_NONE;")
        keep = cand.flags.get("keep")
        if keep:
            out.append("  if (self == (%s)) {" % keep)
            out.append('    PyErr_SetString(PyExc_ValueError, "in method \'%s\', argument 1: this object is static and is never deleted");'
                       % fn.name)
            out.append("    return nullptr;")
            out.append("  }")
        out.append("  try {")
        out.append("    if (!pyproxy::DeleteObject(self)) {")
        # Only a view without virtual destructor is refused (an agent's interface part).
        out.append('      pyproxy::SetArgError(pyproxy::ConvertCode::kType, "%s", 1, "%s");' % (fn.name, cand.params[0].decl))
        out.append("      return nullptr;")
        out.append("    }")
        out.append("  } catch (...) {")
        out.append("    return pyproxy::HandleException();")
        out.append("  }")
        out.append("  Py_RETURN_NONE;")
        out.append("}")
        return
    if fn.kind == "disown":
        out.append("  if (auto* d = dynamic_cast<PyDirector*>(self)) d->py_disown();")
        out.append("  Py_RETURN_NONE;")
        out.append("}")
        return
    if fn.kind == "static":
        expr = cand.body or "%s::%s(%s)" % (cls.cpp, fn.name[len(cls.name) + 1:], call_args(cand, False))
    else:
        expr = cand.body or "self->%s(%s)" % (fn.name[len(cls.name) + 1:], call_args(cand, True))
    virtual = cand.flags.get("virtual")
    if virtual:
        out.append("  pyproxy::MarkBaseCall(self, o1);")
    out.append("  PyObject* res = nullptr;")
    out.append("  try {")
    emit_result(out, fn, cand, expr)
    out.append("  } catch (...) {")
    if virtual:
        out.append("    PyDirector::py_up = false;")
    out.append("    return pyproxy::HandleException();")
    out.append("  }")
    if virtual:
        # A base call that entered no bridge operation must not mark the next.
        out.append("  PyDirector::py_up = false;")
    out.append("  return res;")
    out.append("}")


def candidate_test(p, i):
    item = "PyTuple_GET_ITEM(args, %d)" % i
    if p.kind == "obj":
        return None
    if p.kind == "scalar":
        return "pyproxy::%s(%s)" % (SCALARS[p.decl][2], item)
    if p.kind == "voidptr":
        return "pyproxy::CheckVoidPtr(%s)" % item
    return "pyproxy::CheckPtr(%s, quarvel_py::Type(quarvel_py::%s))" % (item, p.entry.ident)


def emit_function(out, fn):
    wname = "w_" + fn.name
    if fn.kind == "register":
        out.append("static PyObject* %s(PyObject*, PyObject* args) {" % wname)
        out.append('  return pyproxy::RegisterClass(quarvel_py::Type(quarvel_py::%s), args, "%s");'
                   % (fn.cls.entry.ident, fn.name))
        out.append("}")
        return
    if len(fn.candidates) == 1:
        emit_candidate(out, fn, fn.candidates[0], wname + "_0")
        out.append("static PyObject* %s(PyObject*, PyObject* args) { return %s_0(args); }" % (wname, wname))
        return
    for k, cand in enumerate(fn.candidates):
        emit_candidate(out, fn, cand, "%s_%d" % (wname, k))
    out.append("static PyObject* %s(PyObject*, PyObject* args) {" % wname)
    out.append("  if (PyTuple_Check(args)) {")
    out.append("    const Py_ssize_t n = PyTuple_GET_SIZE(args);")
    for k, cand in enumerate(fn.candidates):
        tests = ["n == %d" % len(cand.params)]
        tests += [t for t in (candidate_test(p, i) for i, p in enumerate(cand.params)) if t]
        out.append("    if (%s) return %s_%d(args);" % (" && ".join(tests), wname, k))
    out.append("  }")
    out.append('  pyproxy::SetNoMatch("%s");' % fn.name)
    out.append("  return nullptr;")
    out.append("}")


def global_getter(g):
    _, name, decl, expr = g
    if decl not in SCALARS:
        raise TableError("cvar %s: scalar types only" % name)
    cpp, _, _, conv = SCALARS[decl]
    return "static PyObject* get_%s() { return pyproxy::%s(static_cast<%s>(%s)); }" % (name, conv, cpp, expr)


def generate_cpp(t, types_header):
    out = ["// Generated by generate.py from quarvel.table; do not edit.", ""]
    out.append('#include "%s"' % types_header)
    out.append('#include "PyOutput.h"')
    out.append('#include "%s"' % generate_bridges.HEADER)
    out.append("")
    out.append("namespace {")
    out.append("")
    # Registry entries and their conversion lists.
    for e in t.entries:
        out.append("pyproxy::TypeInfo %s_info = {%s, %s, nullptr, nullptr, 0};"
                   % (e.ident, cstr(e.mangled), cstr("|".join(e.displays))))
    out.append("")
    for e in t.entries:
        for derived, dcpp in e.accepts:
            out.append("void* cast%s%s(void* p) { return static_cast<%s*>(static_cast<%s*>(p)); }"
                       % (derived.mangled, e.mangled, e.cpp, dcpp))
    out.append("")
    for e in t.entries:
        recs = ["{&%s_info, nullptr, nullptr, nullptr}" % e.ident]
        recs += ["{&%s_info, cast%s%s, nullptr, nullptr}" % (d.ident, d.mangled, e.mangled) for d, _ in e.accepts]
        recs.append("{nullptr, nullptr, nullptr, nullptr}")
        out.append("pyproxy::CastInfo %s_casts[] = {%s};" % (e.ident, ", ".join(recs)))
    out.append("")
    out.append("pyproxy::TypeInfo* g_initial[] = {%s};" % ", ".join("&%s_info" % e.ident for e in t.entries))
    out.append("pyproxy::TypeInfo* g_types[] = {%s};" % ", ".join("&%s_info" % e.ident for e in t.entries))
    out.append("pyproxy::CastInfo* g_casts[] = {%s};" % ", ".join("%s_casts" % e.ident for e in t.entries))
    out.append("pyproxy::ModuleInfo g_module_info = {g_types, %d, nullptr, g_initial, g_casts, nullptr};"
               % len(t.entries))
    out.append("")
    for fn in t.functions:
        emit_function(out, fn)
        out.append("")
    for g in t.globals:
        if g[0] == "cvar":
            out.append(global_getter(g))
    out.append("")
    out.append("PyMethodDef g_methods[] = {")
    for fn in t.functions:
        out.append("    {%s, w_%s, METH_VARARGS, nullptr}," % (cstr(fn.name), fn.name))
    out.append("    {nullptr, nullptr, 0, nullptr},")
    out.append("};")
    out.append("")
    out.append('PyModuleDef g_module_def = {PyModuleDef_HEAD_INIT, "_quarvel", nullptr, -1, g_methods,')
    out.append("                            nullptr, nullptr, nullptr, nullptr};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("pyproxy::TypeInfo* quarvel_py::Type(TypeIndex i) { return g_types[i]; }")
    out.append("")
    out.append("PyMODINIT_FUNC PyInit__quarvel() {")
    out.append("  PyObject* m = PyModule_Create(&g_module_def);")
    out.append("  if (!m) return nullptr;")
    out.append("  if (!pyproxy::ProxyType()) return nullptr;")
    out.append("  pyproxy::InitTypeRegistry(&g_module_info);")
    out.append("  PyObject* d = PyModule_GetDict(m);")
    out.append('  PyDict_SetItemString(d, "cvar", pyproxy::GlobalVars());')
    for g in t.globals:
        if g[0] == "cvar":
            out.append('  pyproxy::AddGlobalLink("%s", get_%s);' % (g[1], g[1]))
        else:
            out.append("  {")
            out.append("    PyObject* v = PyLong_FromLong(%s);" % g[2])
            out.append('    PyDict_SetItemString(d, "%s", v);' % g[1])
            out.append("    Py_XDECREF(v);")
            out.append("  }")
    out.append("  RouteLibraryOutputToPython();")
    out.append("  return m;")
    out.append("}")
    return "\n".join(out) + "\n"


def generate_types_h(t):
    out = ["// Generated by generate.py from quarvel.table; do not edit.",
           "#ifndef QUARVEL_WRAP_TYPES_H", "#define QUARVEL_WRAP_TYPES_H", ""]
    for inc in t.includes:
        out.append(inc)
    out.append("")
    out.append('#include "PyRuntime.h"')
    out.append("")
    out.append("namespace quarvel_py {")
    out.append("")
    out.append("// Registry entries in the module's order (sorted by mangled name).")
    out.append("enum TypeIndex : int {")
    for e in t.entries:
        out.append("  %s = %d," % (e.ident, e.index))
    out.append("};")
    out.append("")
    out.append("pyproxy::TypeInfo* Type(TypeIndex i);")
    out.append("")
    out.append("// The entry of a wrapped class, for the bridge: TypeOf<quarvel::QVAgent>::Get().")
    out.append("template <class T>")
    out.append("struct TypeOf;")
    for c in t.classes:
        out.append("template <>")
        out.append("struct TypeOf<%s> {" % c.cpp)
        out.append("  static pyproxy::TypeInfo* Get() { return Type(%s); }" % c.entry.ident)
        out.append("};")
    out.append("")
    out.append("}  // namespace quarvel_py")
    out.append("")
    out.append("#endif")
    return "\n".join(out) + "\n"


# ---- Python ------------------------------------------------------------------


def generate_py(t):
    out = ["# Generated by generate.py from quarvel.table; do not edit.",
           "# The Python classes over the module _quarvel, one per wrapped class.",
           "", "import _quarvel", ""]
    done = set()
    order = []

    def visit(c):
        if c.name in done:
            return
        done.add(c.name)
        for b in c.bases:
            bc = t.class_named(b)
            if bc:
                visit(bc)
        order.append(c)

    for c in t.classes:
        if "internal" not in c.flags:
            visit(c)
    for c in order:
        bases = [b for b in c.bases if t.class_named(b)]
        out.append("")
        out.append("class %s(%s):" % (c.name, ", ".join(bases) or "object"))
        names = {fn.name for fn in c.functions}
        if "delete_" + c.name in names:
            out.append("    __py_destroy__ = _quarvel.delete_%s" % c.name)
        if "new_" + c.name in names:
            out.append("")
            out.append("    def __init__(self, *args):")
            if c.bridge:
                out.append("        first = None if type(self) is %s else self" % c.name)
                out.append("        self.this = _quarvel.new_%s(first, *args)" % c.name)
            else:
                out.append("        self.this = _quarvel.new_%s(*args)" % c.name)
        members = {}
        for fn in c.functions:
            short = fn.name[len(c.name) + 1:]
            if fn.kind == "method":
                out.append("")
                out.append("    def %s(self, *args):" % short)
                out.append("        return _quarvel.%s(self, *args)" % fn.name)
            elif fn.kind == "static":
                out.append("")
                out.append("    %s = staticmethod(_quarvel.%s)" % (short, fn.name))
            elif fn.kind in ("member_set", "member_get"):
                members.setdefault(short[: -len("_set")], []).append(fn.name)
        for name in members:
            out.append("")
            out.append("    %s = property(_quarvel.%s_%s_get, _quarvel.%s_%s_set)" % (name, c.name, name, c.name, name))
        out.append("")
        out.append("")
        out.append("_quarvel.%s_register(%s)" % (c.name, c.name))
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    table_path, out_cpp, out_h, out_py = argv[1:]
    try:
        t = parse(table_path)
        for e in t.entries:
            if sum(1 for x in t.entries if x.mangled == e.mangled) > 1:
                raise TableError("two entries are keyed %s" % e.mangled)
        # The registry is sorted by mangled name, byte order.
        t.entries.sort(key=lambda e: e.mangled.encode())
        for i, e in enumerate(t.entries):
            e.index = i
        t.functions = [fn for c in t.classes for fn in c.functions]
        names = [fn.name for fn in t.functions]
        dup = {n for n in names if names.count(n) > 1}
        if dup:
            raise TableError("functions listed twice: %s" % ", ".join(sorted(dup)))
        header_name = out_h.replace("\\", "/").rsplit("/", 1)[-1]
        outputs = {
            out_cpp: generate_cpp(t, header_name),
            out_h: generate_types_h(t),
            out_py: generate_py(t),
        }
        outputs.update(generate_bridges.outputs(t, os.path.dirname(out_cpp)))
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
