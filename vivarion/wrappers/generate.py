#!/usr/bin/env python3
"""Turns quarvel.table into the module's C++ and the quarvel Python module.

usage: generate.py TABLE OUT_CPP OUT_TYPES_H OUT_PY

The format of the table is described at the top of the table itself.
Standard library only; the outputs are build products, never edited.
"""

import os
import re
import sys
import textwrap

import generate_bridges
from converters import SCALARS, cstr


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
        self.ancestors = []  # the C++ classes it derives from
        self.index = None
        self.is_class = False  # a library class: its objects tell their end

    @property
    def ident(self):
        return "TYPE" + self.mangled


class Param:
    """One declared type as the messages show it, and the parameter's name."""

    def __init__(self, table, decl, name=None):
        self.name = name
        self.nonnull = decl.endswith("!")
        self.decl = decl.rstrip("!").strip()
        d = self.decl
        self.entry = None
        self.scalar = SCALARS.get(d)
        if self.scalar:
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
            return self.scalar.cpp
        return self.entry.cpp


class Function:
    """One module function: one or more candidates with the same name."""

    def __init__(self, name, kind, cls):
        self.name = name
        self.kind = kind  # method, static, new, delete, disown, register, member_set, member_get
        self.cls = cls
        self.candidates = []

    @property
    def op(self):
        """The name without its class: QVAgent_GetX -> GetX."""
        return self.name[len(self.cls.name) + 1:]


class Candidate:
    def __init__(self, params, result, flags, body, doc=None):
        self.params = params  # list of Param, the object (or Python object) first
        self.result = result  # Param
        self.flags = flags
        self.body = body
        self.doc = doc  # the one-line description


# Class flags and the values each takes (None: the bare word).
CLASS_FLAGS = {"bridge": (None,), "abstract": (None,), "internal": (None,), "dtor": ("after-ops", "last")}


class Class:
    def __init__(self, name, bases, cpp, words, lineno=0, doc=None):
        self.name = name
        self.lineno = lineno
        self.doc = doc
        self.bases = bases
        self.cpp = cpp
        self.flags = {}
        for w in words:
            k, _, v = w.partition("=")
            v = v or None
            if k not in CLASS_FLAGS:
                raise TableError("class %s: unknown flag %r" % (name, k))
            if v not in CLASS_FLAGS[k]:
                forms = " or ".join(k if x is None else "%s=%s" % (k, x) for x in CLASS_FLAGS[k])
                raise TableError("class %s: flag %s is spelled %s" % (name, k, forms))
            self.flags[k] = v or True
        if "abstract" in self.flags and not self.bridge:
            raise TableError("class %s: only a bridge class is abstract" % name)
        self.functions = []
        self.entry = None

    @property
    def bridge(self):
        return "bridge" in self.flags

    @property
    def shown(self):
        """Whether quarvel.py has a class for it."""
        return "internal" not in self.flags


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


DOC = r"(?:\s*\"(?P<doc>[^\"]*)\")?\s*$"
ROW = re.compile(
    r"^(?P<kind>fn|vfn|static)\s+(?P<name>\w+)\s*\((?P<params>.*?)\)\s*->\s*(?P<tail>[^{\"]*?)"
    r"\s*(\{(?P<body>[^}]*)\})?" + DOC
)
NEW = re.compile(r"^new\s*\((?P<params>[^\"]*)\)" + DOC)
MEMBER = re.compile(r"^member\s+(?P<name>\w+)\s*:\s*(?P<type>[^\"]+?)" + DOC)
CLASS = re.compile(r"^(\w+)\s*(?::\s*(.*?))?\s*=\s*(\S+)\s*(?P<flags>[^\"]*?)" + DOC)
NAMED = re.compile(r"^(?P<name>[A-Za-z_]\w*)\s*:(?!:)\s*(?P<type>.+)$")
FLAG_WORDS = ("handback", "plainresult", "owned", "pure", "takes", "keeps", "releases", "view", "part",
              "ownsitems", "range", "made", "array", "keepalive")


def strip_comment(raw):
    """The line without its comment: a '#' outside a description starts one."""
    quoted = False
    for i, ch in enumerate(raw):
        if ch == '"':
            quoted = not quoted
        elif ch == "#" and not quoted:
            return raw[:i]
    return raw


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
        line = strip_comment(raw).rstrip()
        if not line.strip():
            continue
        try:
            word = line.split()[0]
            rest = line.strip()[len(word):].strip()
            if word == "include":
                t.includes.append("#include " + rest)
            elif word == "type":
                mangled, rest2 = rest.split(None, 1)
                displays, cpp = rest2.rsplit("=", 1)
                names = [d.strip() for d in displays.split("|")]
                if not any(mangle(n) == mangled for n in names):
                    raise TableError("%s is not the mangled form of any of %s" % (mangled, names))
                t.entries.append(Entry(mangled, names, cpp.strip()))
            elif word == "class":
                m = CLASS.match(rest)
                if not m:
                    raise TableError("bad class line")
                bases = [b.strip() for b in (m.group(2) or "").split(",") if b.strip()]
                cls = Class(m.group(1), bases, m.group(3), m.group("flags").split(), lineno, m.group("doc"))
                if cls.doc is None and cls.shown:
                    raise TableError("class %s has no description" % cls.name)
                cls.entry = Entry(mangle(cls.cpp + " *"), [cls.cpp + " *"], cls.cpp)
                cls.entry.is_class = True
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
                raise TableError("row outside a class: %r" % line.strip())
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
    link_bases(t, path)
    return t


def params_of(t, text):
    """The parameters 'name: type, ...'; every one is named."""
    params = []
    for i, p in enumerate(split_top(text) if text.strip() else []):
        m = NAMED.match(p)
        if not m:
            raise TableError("parameter %d has no name: %r (write name: type)" % (i + 1, p))
        params.append(Param(t, m.group("type").strip(), m.group("name")))
    return params


def self_param(t, cls, nonnull=True):
    p = Param(t, cls.cpp + " *", "self")
    p.nonnull = nonnull
    return p


def add_candidate(cls, name, kind, cand):
    if cls.shown and cand.doc is None and kind not in ("delete", "disown", "register", "member_set"):
        raise TableError("%s has no description (end the row with \"...\")" % name)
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
            params = [Param(t, "obj", "self")] + params
        add_candidate(cls, "new_" + cls.name, "new", Candidate(params, void, {}, None, m.group("doc")))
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
        m = MEMBER.match(row)
        if not m:
            raise TableError("bad member row")
        name, decl = m.group("name"), m.group("type").strip()
        value = Param(t, decl, "value")
        body_set = "if (self) self->%s = a2" % name
        add_candidate(cls, "%s_%s_set" % (cls.name, name), "member_set",
                      Candidate([self_param(t, cls, False), value], void, {}, body_set, m.group("doc")))
        add_candidate(cls, "%s_%s_get" % (cls.name, name), "member_get",
                      Candidate([self_param(t, cls)], value, {}, "self->%s" % name, m.group("doc")))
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
        if flags.get("pure") not in (None, True):
            raise TableError("pure takes no names: the row's parameter names spell its text")
        result = " ".join(words)
        if kind == "vfn":
            flags["virtual"] = True
        add_candidate(cls, cls.name + "_" + m.group("name"), "static" if kind == "static" else "method",
                      Candidate(params, Param(t, result), flags, m.group("body"), m.group("doc")))


def link_bases(t, path):
    def ancestors(c, seen):
        for b in c.bases:
            bc = t.class_named(b)
            entry = bc.entry if bc else t.entry_for(b + " *")
            if entry is None:
                raise TableError("%s:%d: class %s: unknown base %s" % (path, c.lineno, c.name, b))
            if entry not in seen:
                seen.append(entry)
                if bc:
                    ancestors(bc, seen)
        return seen

    for c in t.classes:
        for a in ancestors(c, []):
            a.accepts.append((c.entry, c.cpp))
            c.entry.ancestors.append(a.cpp)


# ---- C++ ---------------------------------------------------------------------
# Each row kind has its emitter; the code comes from the named templates.

ARG_POINTER = ("  {cpp}* {var} = nullptr;\n"
               "  if (!pyproxy::ArgPtr({o}, &{var}, quarvel_py::Type(quarvel_py::{ident}), {fn}, {n}, {decl}, "
               "{nonnull}{flags})) return nullptr;")
ARG_VOIDPTR = ("  void* {a} = nullptr;\n"
               "  if (!pyproxy::ArgVoidPtr({o}, &{a}, {fn}, {n}, {decl})) return nullptr;")
ARG_DEREF = "  {cpp}& {a} = *{v};"


def emit_conversions(out, fn, cand):
    """Parses the tuple and converts every argument; names o<n>, v<n>, a<n>."""
    n = len(cand.params)
    if n:
        out.append("  PyObject %s;" % ", ".join("*o%d = nullptr" % (i + 1) for i in range(n)))
        out.append('  if (!pyproxy::UnpackArgs(args, nargs, "%s:%s", %s)) return nullptr;'
                   % ("O" * n, fn.name, ", ".join("&o%d" % (i + 1) for i in range(n))))
    else:
        out.append('  if (!pyproxy::UnpackArgs(args, nargs, ":%s")) return nullptr;' % fn.name)
    for i, p in enumerate(cand.params):
        k = i + 1
        names = dict(o="o%d" % k, v="v%d" % k, a="a%d" % k, fn=cstr(fn.name), n=k, decl=cstr(p.decl))
        if p.kind == "obj":
            continue
        if p.kind == "scalar":
            out.append(p.scalar.arg_conversion(names["o"], names["a"], fn.name, k))
        elif p.kind == "voidptr":
            out.append(ARG_VOIDPTR.format(**names))
        else:
            var = "self" if (i == 0 and fn.kind not in ("static", "new")) else (names["a"] if p.kind == "pointer" else names["v"])
            out.append(ARG_POINTER.format(
                cpp=p.cpp, var=var, ident=p.entry.ident, nonnull="true" if p.nonnull else "false",
                flags="", **names))
            if p.kind in ("reference", "value") and var != "self":
                out.append(ARG_DEREF.format(cpp=p.cpp, **names))


def call_args(cand, skip_first):
    ps = cand.params[1:] if skip_first else cand.params
    first = 2 if skip_first else 1
    return ", ".join("a%d" % (first + i) for i, p in enumerate(ps) if p.kind != "obj")


# ---- ownership flags ---------------------------------------------------------
# Read from the rows; each flag is one small emitter, called by emit_call.

ENGINE_WORLD = "quarvel::QVWorld"
ENGINE_OBJECT = "quarvel::QVObject"
HOLDERS = {"world": "pyproxy::EngineWorldHolder()", "runner": "pyproxy::RunnerHolder()",
           "handler": "pyproxy::HandlerHolder()"}
# By-value results of these C++ types are lists of actions (see ownsitems).
ACTION_LISTS = ("std::list<quarvel::QVAction*>",)
COMPONENT_LISTS = ("std::list<quarvel::INLComponent*>",)

TAKES = re.compile(r"^(?P<n>\d+)(?:@(?P<holder>world|runner))?(?P<cond>\?)?(?P<deletable>~)?$")
KEEPS = re.compile(r"^(?P<n>\d+)(?:@(?P<keeper>handler|released))?(?P<add>\+)?(?::(?P<unlink>[\w:]+))?$")
RELEASES = re.compile(r"^(?:@runner|[A-Za-z_][\w:]*)$")


def arg_var(fn, cand, n, of_class=True):
    """The pointer variable of argument n as emit_conversions names it."""
    if n < 1 or n > len(cand.params):
        raise TableError("%s: no argument %d" % (fn.name, n))
    p = cand.params[n - 1]
    if p.kind not in ("pointer", "reference", "value") or (of_class and not p.entry.is_class):
        raise TableError("%s: argument %d is not an object of a wrapped class" % (fn.name, n))
    if n == 1 and fn.kind != "static":
        return "self"
    return "a%d" % n if p.kind == "pointer" else "v%d" % n


def result_key(fn, cand):
    """The object whose end ends a pointer result's validity."""
    if cand.flags.get("view"):
        if fn.kind == "static":
            raise TableError("%s: a view needs a called object" % fn.name)
        return "pyproxy::LiveKey(self)"
    if cand.result.entry.is_class:
        return "pyproxy::LiveKey(r)"
    return "nullptr"


def parsed_takes(fn, cand):
    """(n, variable, holder expression, holder name, conditional, deletable) or None."""
    v = cand.flags.get("takes")
    if not v:
        return None
    m = TAKES.match(str(v))
    if not m:
        raise TableError("%s: takes=N[@world|@runner][?][~], not %r" % (fn.name, v))
    n = int(m.group("n"))
    holder = m.group("holder")
    if holder is None and fn.kind == "static":
        raise TableError("%s: a class-wide function takes for a named holder" % fn.name)
    if m.group("cond") and cand.result.decl != "bool":
        raise TableError("%s: takes=...? needs a bool result" % fn.name)
    if holder == "world" and fn.cls.cpp == ENGINE_WORLD and fn.kind != "static":
        expr = "pyproxy::LiveKey(self)"  # a method of an engine world registers with that world
    else:
        expr = HOLDERS[holder] if holder else "pyproxy::LiveKey(self)"
    return n, arg_var(fn, cand, n), expr, holder, bool(m.group("cond")), bool(m.group("deletable"))


def parsed_keeps(fn, cand):
    """(n, variable, keeper name, adds, unlink) or None."""
    v = cand.flags.get("keeps")
    if not v:
        return None
    m = KEEPS.match(str(v))
    if not m:
        raise TableError("%s: keeps=N[@handler|@released][+][:unlink], not %r" % (fn.name, v))
    n = int(m.group("n"))
    keeper = m.group("keeper")
    if keeper == "released" and not cand.flags.get("releases"):
        raise TableError("%s: keeps=...@released needs releases=" % fn.name)
    if keeper is None and fn.kind == "static":
        raise TableError("%s: a class-wide function keeps for a named keeper" % fn.name)
    return n, arg_var(fn, cand, n, of_class=False), keeper, bool(m.group("add")), m.group("unlink")


def parsed_releases(fn, cand):
    v = cand.flags.get("releases")
    if not v:
        return None
    if not RELEASES.match(str(v)):
        raise TableError("%s: releases=<function of the object> or releases=@runner, not %r" % (fn.name, v))
    if v != "@runner" and not cand.flags.get("takes"):
        raise TableError("%s: releases=<function> goes with takes=" % fn.name)
    return v


RANGE = re.compile(r"^(?P<args>\d+(?:,\d+)*):(?P<rule>[A-Za-z_][\w:]*)$")
RANGE_CHECK = "  if (!pyproxy::ArgInRange({a}, {rule}, {fn}, {n}, {decl})) return nullptr;"


def emit_range_checks(out, fn, cand):
    """Before the call: a number outside the range that the native setter
    itself applies is refused (the rule is the native constant)."""
    v = cand.flags.get("range")
    if not v:
        return
    m = RANGE.match(str(v))
    if not m:
        raise TableError("%s: range=N[,N...]:<range constant>, not %r" % (fn.name, v))
    for n in map(int, m.group("args").split(",")):
        if n < 1 or n > len(cand.params):
            raise TableError("%s: no argument %d" % (fn.name, n))
        p = cand.params[n - 1]
        if p.kind != "scalar" or p.scalar.py not in ("int", "float"):
            raise TableError("%s: argument %d is not a number" % (fn.name, n))
        out.append(RANGE_CHECK.format(a="a%d" % n, rule=m.group("rule"), fn=cstr(fn.name), n=n,
                                      decl=cstr(p.decl)))


TAKE_CHECK = "  if (!pyproxy::CanTakeOver(pyproxy::LiveKey({var}), {holder}, {fn}, {n}, {decl})) return nullptr;"
RELEASED = "  auto* released = {get}(self);"
ENTRIES = "  const int entries = {v} ? {v}->GetWorldEntries() : 0;"


def emit_ownership_checks(out, fn, cand):
    """Before the call: the refusal of an object another owner holds, and
    what the call will let go of."""
    takes = parsed_takes(fn, cand)
    if takes:
        n, var, holder = takes[:3]
        out.append(TAKE_CHECK.format(var=var, holder=holder, fn=cstr(fn.name), n=n,
                                     decl=cstr(cand.params[n - 1].decl)))
        if registers(takes, cand):
            out.append(ENTRIES.format(v=var))
    rel = parsed_releases(fn, cand)
    if rel and rel != "@runner":
        out.append(RELEASED.format(get=rel))


TAKE = "pyproxy::TakeOver(o{n}, {var}, {holder}{deletable});"
# What the call held before goes back, unless it is what the call took.
SWAP = """\
  if (released != {var}) {{
    {take}
    {give}
  }}"""
GIVE_BACK = "pyproxy::GiveBack(pyproxy::LiveKey(released), pyproxy::LiveKey(self));"
GIVE_BACK_KEEPING = "pyproxy::GiveBackKeeping(released, pyproxy::LiveKey(self), {slot}, o{n}, {var}, {unlink});"
GIVE_BACK_ALL = "  pyproxy::GiveBackAll(pyproxy::RunnerHolder());"
KEEP = "  pyproxy::Keep(self, {slot}, o{n}, {var}, {mode}, {unlink});"
KEEP_FOR = "  pyproxy::KeepFor({keeper}, {slot}, o{n}, {var});"


def registers(takes, cand):
    """Whether the call hands an engine object to the engine world."""
    return takes[3] == "world" and ENGINE_OBJECT in cand.params[takes[0] - 1].entry.ancestors


def take_line(takes, cand):
    n, var, holder, named, cond, deletable = takes
    test = []
    if cond:
        test.append("res == Py_True")
    if named == "runner":
        # Only a registered object is the registry's.
        test.append("{v} && CWorld::GetObject({v}->GetID()) == {v}".format(v=var))
    elif registers(takes, cand):
        # Only an object the call registered is the world's (a taken
        # identifier is ignored).
        test.append("{v} && {v}->GetWorldEntries() > entries".format(v=var))
    line = TAKE.format(n=n, var=var, holder=holder, deletable=", true" if deletable else "")
    return "if (%s) %s" % (" && ".join(test), line) if test else line


def emit_ownership_after(out, fn, cand):
    """After a call that succeeded: the hand-overs it made."""
    takes = parsed_takes(fn, cand)
    keeps = parsed_keeps(fn, cand)
    rel = parsed_releases(fn, cand)
    if rel and rel != "@runner":
        if keeps and keeps[2] == "released":
            give = GIVE_BACK_KEEPING.format(slot=cstr(fn.name), n=keeps[0], var=keeps[1],
                                            unlink=keeps[4] or "nullptr")
        else:
            give = GIVE_BACK
        out.append(SWAP.format(var=takes[1], take=take_line(takes, cand), give=give))
    elif takes:
        out.append("  " + take_line(takes, cand))
    if rel == "@runner":
        out.append(GIVE_BACK_ALL)
    if keeps and keeps[2] == "handler":
        out.append(KEEP_FOR.format(keeper=HOLDERS["handler"], slot=cstr(fn.name), n=keeps[0], var=keeps[1]))
    elif keeps and keeps[2] is None:
        mode = "pyproxy::KEEP_ADD" if keeps[3] else "pyproxy::KEEP_REPLACE"
        out.append(KEEP.format(slot=cstr(fn.name), n=keeps[0], var=keeps[1], mode=mode,
                               unlink=keeps[4] or "nullptr"))


def hands_over(cand):
    return any(cand.flags.get(k) for k in ("takes", "keeps", "releases"))


def check_result_flags(fn, cand):
    r, flags = cand.result, cand.flags
    of_class = r.kind == "pointer" and r.entry.is_class
    if flags.get("made") and (not of_class or flags.get("view") or flags.get("part")):
        raise TableError("%s: made is a pointer result of a library class, not a view or part" % fn.name)
    if flags.get("array") and (r.kind != "pointer" or r.entry.is_class):
        raise TableError("%s: array is a pointer result of a plain type" % fn.name)
    alive = flags.get("keepalive")
    if alive and (not str(alive).isdigit() or not 1 <= int(alive) <= len(cand.params)):
        raise TableError("%s: keepalive=N names an argument, not %r" % (fn.name, alive))


def emit_result(out, fn, cand, expr):
    check_result_flags(fn, cand)
    r = cand.result
    flags = cand.flags
    if r.kind == "void":
        out.append("    %s;" % expr)
        out.append("    res = Py_NewRef(Py_None);")
        return
    if r.kind == "scalar":
        out.append("    res = %s;" % r.scalar.result(expr))
        return
    if r.kind == "pyobject":
        out.append("    res = %s;" % expr)
        return
    if r.kind == "voidptr":
        raise TableError("%s: untyped results are not supported" % fn.name)
    ty = "quarvel_py::Type(quarvel_py::%s)" % r.entry.ident
    if r.kind == "value":
        if r.entry.cpp in ACTION_LISTS:
            owns = "true" if flags.get("ownsitems") else "false"
            out.append("    res = pyproxy::ResultActionList(%s, %s, %s);" % (expr, ty, owns))
        elif r.entry.cpp in COMPONENT_LISTS:
            out.append("    res = pyproxy::ResultComponentList(%s, %s);" % (expr, ty))
        else:
            out.append("    res = pyproxy::ResultCopy(%s, %s);" % (expr, ty))
        return
    addr = "&(%s)" % expr if r.kind == "reference" else "(%s)" % expr
    out.append("    %s* r = %s;" % (r.cpp, addr))
    if flags.get("array"):
        out.append("    res = pyproxy::ResultArray(r, %s);" % ty)
        return
    direct = "false" if flags.get("plainresult") else "true"
    key = result_key(fn, cand)
    made = flags.get("made")
    if made:
        out.append("    const bool made = pyproxy::IsMade(%s);" % key)
    if flags.get("owned"):
        out.append("    res = pyproxy::NewPointerObj(r, %s, pyproxy::POINTER_OWN, %s);" % (ty, key))
    else:
        out.append("    res = pyproxy::ResultPtr(r, %s, %s, %s);" % (ty, direct, key))
    if made:
        out.append("    pyproxy::OwnMade(res, made);")
    alive = flags.get("keepalive")
    if alive:
        out.append("    pyproxy::KeepArgumentAlive(res, o%s);" % alive)
    if flags.get("part"):
        out.append("    pyproxy::MarkPart(pyproxy::LiveKey(r), pyproxy::LiveKey(self));")
    hb = flags.get("handback")
    if hb == "called":
        out.append("    pyproxy::HandBack(self, r, res);")
    elif hb == "returned":
        out.append("    pyproxy::HandBack(r, r, res);")
    elif hb:
        raise TableError("%s: handback is 'called' or 'returned'" % fn.name)


NEW_BODY = """\
  {cpp}* self = nullptr;
  try {{
{build}
  }} catch (...) {{
    return pyproxy::HandleException();
  }}
  return pyproxy::ResultNew(self, quarvel_py::Type(quarvel_py::{ident}));
}}"""
NEW_PLAIN = "    self = new {cpp}({args});"
# A bridge class's new_ takes the Python object first: None builds the plain class.
NEW_BRIDGE = """\
    if (o1 == Py_None) {{
{plain}
    }} else {{
      self = pyproxy::TrackDirector(new PyDirector_{name}({dargs}));
    }}"""
NEW_BRIDGE_PLAIN = "      self = pyproxy::NewPlain<{cpp}>({args});"
NEW_BRIDGE_ABSTRACT = "      return pyproxy::AbstractClassError();"


def emit_new(out, fn, cand):
    cls = fn.cls
    args = call_args(cand, cls.bridge)
    if cls.bridge:
        plain = NEW_BRIDGE_ABSTRACT if "abstract" in cls.flags else NEW_BRIDGE_PLAIN.format(cpp=cls.cpp, args=args)
        build = NEW_BRIDGE.format(plain=plain, name=cls.name, dargs=", ".join(["o1"] + ([args] if args else [])))
    else:
        build = NEW_PLAIN.format(cpp=cls.cpp, args=args)
    out.append(NEW_BODY.format(cpp=cls.cpp, build=build, ident=cls.entry.ident))


DELETE_KEEP = """\
  if (self == ({keep})) {{
    PyErr_SetString(PyExc_ValueError, "in method '{fn}', argument 1: this object is static and is never deleted");
    return nullptr;
  }}"""
# Refused while a native owner holds the object or native code runs on it;
# only a view without virtual destructor is refused otherwise (an agent's
# interface part). What the object held and that outlived it goes back to
# Python.
DELETE_BODY = """\
  void* key = pyproxy::LiveKey(self);
  if (!pyproxy::CanDelete(key, pyproxy::InUseNatively(self), "{fn}", "{decl}")) return nullptr;
  pyproxy::ClearOwn(o1, key);
  const std::vector<void*> held = pyproxy::HeldBy(key);
  const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(key);
  try {{
    if (!pyproxy::DeleteObject(self)) {{
      pyproxy::SetArgError(pyproxy::ConvertCode::kType, "{fn}", 1, "{decl}");
      return nullptr;
    }}
  }} catch (...) {{
    return pyproxy::HandleException();
  }}
  pyproxy::ForgetDeleted(id, held);
  Py_RETURN_NONE;
}}"""


def emit_delete(out, fn, cand):
    out.append("  if (!self) Py_RETURN_NONE;")
    keep = cand.flags.get("keep")
    if keep:
        out.append(DELETE_KEEP.format(keep=keep, fn=fn.name))
    out.append(DELETE_BODY.format(fn=fn.name, decl=cand.params[0].decl))


DISOWN_BODY = """\
  if (PyDirector* d = pyproxy::DirectorOf(self)) d->py_disown();
  Py_RETURN_NONE;
}"""


def emit_disown(out, fn, cand):
    out.append(DISOWN_BODY)


def emit_call(out, fn, cand):
    """A method, class-wide operation or data member: the call and its result."""
    cls = fn.cls
    if fn.kind == "static":
        expr = cand.body or "%s::%s(%s)" % (cls.cpp, fn.op, call_args(cand, False))
    else:
        expr = cand.body or "self->%s(%s)" % (fn.op, call_args(cand, True))
    virtual = cand.flags.get("virtual")
    emit_range_checks(out, fn, cand)
    emit_ownership_checks(out, fn, cand)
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
    if hands_over(cand):
        out.append("  if (!res) return nullptr;")
        emit_ownership_after(out, fn, cand)
    out.append("  return res;")
    out.append("}")


EMITTERS = {
    "new": emit_new,
    "delete": emit_delete,
    "disown": emit_disown,
    "method": emit_call,
    "static": emit_call,
    "member_set": emit_call,
    "member_get": emit_call,
}


def emit_candidate(out, fn, cand, cname):
    out.append("static PyObject* %s(PyObject* const* args, Py_ssize_t nargs) {" % cname)
    emit_conversions(out, fn, cand)
    EMITTERS[fn.kind](out, fn, cand)


def candidate_test(p, i):
    item = "args[%d]" % i
    if p.kind == "obj":
        return None
    if p.kind == "scalar":
        return p.scalar.test(item)
    if p.kind == "voidptr":
        return "pyproxy::CheckVoidPtr(%s)" % item
    return "pyproxy::CheckPtr(%s, quarvel_py::Type(quarvel_py::%s))" % (item, p.entry.ident)


REGISTER = """\
static PyObject* {w}(PyObject*, PyObject* args) {{
  return pyproxy::RegisterClass(quarvel_py::Type(quarvel_py::{ident}), args, "{fn}");
}}"""
# The module's functions take their arguments as the interpreter's array
# (METH_FASTCALL), but <Class>_register, which takes a tuple.
SINGLE = "static PyObject* {w}(PyObject*, PyObject* const* args, Py_ssize_t nargs) {{ return {w}_0(args, nargs); }}"
DISPATCH = """\
static PyObject* {w}(PyObject*, PyObject* const* args, Py_ssize_t nargs) {{
  const Py_ssize_t n = nargs;
{tries}
  pyproxy::SetNoMatch("{fn}");
  return nullptr;
}}"""
DISPATCH_TRY = "  if ({tests}) return {w}_{k}(args, nargs);"


def emit_function(out, fn):
    w = "w_" + fn.name
    if fn.kind == "register":
        out.append(REGISTER.format(w=w, ident=fn.cls.entry.ident, fn=fn.name))
        return
    for k, cand in enumerate(fn.candidates):
        emit_candidate(out, fn, cand, "%s_%d" % (w, k))
    if len(fn.candidates) == 1:
        out.append(SINGLE.format(w=w))
        return
    tries = []
    for k, cand in enumerate(fn.candidates):
        tests = ["n == %d" % len(cand.params)]
        tests += [t for t in (candidate_test(p, i) for i, p in enumerate(cand.params)) if t]
        tries.append(DISPATCH_TRY.format(tests=" && ".join(tests), w=w, k=k))
    out.append(DISPATCH.format(w=w, tries="\n".join(tries), fn=fn.name))


def global_getter(g):
    _, name, decl, expr = g
    scalar = SCALARS.get(decl)
    if scalar is None:
        raise TableError("cvar %s: scalar types only" % name)
    return "static PyObject* get_%s() { return %s; }" % (name, scalar.result("static_cast<%s>(%s)" % (scalar.cpp, expr)))


MODULE_CPP = """\
// Generated by generate.py from quarvel.table; do not edit.

#include <cstring>

#include "{types_header}"
#include "PyAgentQueries.h"
#include "PyOutput.h"
#include "PyOverrideCheck.h"
#include "{bridges_header}"

namespace {{

{infos}

{cast_functions}

{cast_lists}

pyproxy::TypeInfo* g_initial[] = {{{entries}}};
pyproxy::TypeInfo* g_types[] = {{{entries}}};
pyproxy::CastInfo* g_casts[] = {{{casts}}};
pyproxy::ModuleInfo g_module_info = {{g_types, {count}, nullptr, g_initial, g_casts, nullptr}};

{functions}
{getters}

PyMethodDef g_methods[] = {{
{methods}
    {{nullptr, nullptr, 0, nullptr}},
}};

PyModuleDef g_module_def = {{PyModuleDef_HEAD_INIT, "_quarvel", nullptr, -1, g_methods,
                            nullptr, nullptr, nullptr, nullptr}};

}}  // namespace

pyproxy::TypeInfo* quarvel_py::Type(TypeIndex i) {{ return g_types[i]; }}

PyCFunction pydirector::FlatFunctionNamed(const char* name) {{
  for (const PyMethodDef* m = g_methods; m->ml_name; ++m) {{
    if (std::strcmp(m->ml_name, name) == 0) return m->ml_meth;
  }}
  return nullptr;
}}

PyMODINIT_FUNC PyInit__quarvel() {{
  PyObject* m = PyModule_Create(&g_module_def);
  if (!m) return nullptr;
  if (!pyproxy::ProxyType()) return nullptr;
  pyproxy::InitTypeRegistry(&g_module_info);
  PyObject* d = PyModule_GetDict(m);
  PyDict_SetItemString(d, "cvar", pyproxy::GlobalVars());
{globals}
  RouteLibraryOutputToPython();
  pyproxy::InstallLifetime();
  pydirector::InstallNativeQueries();
  return m;
}}
"""
TYPE_INFO = "pyproxy::TypeInfo {ident}_info = {{{mangled}, {displays}, nullptr, nullptr, 0}};"
CAST_FUNCTION = "void* cast{derived}{base}(void* p) {{ return static_cast<{cpp}*>(static_cast<{dcpp}*>(p)); }}"
CAST_LIST = "pyproxy::CastInfo {ident}_casts[] = {{{records}}};"
CAST_RECORD = "{{{info}, {cast}, nullptr, nullptr}}"
METHOD_DEF = "    {{{name}, {meth}, {flags}, nullptr}},"


def method_def(fn):
    if fn.kind == "register":
        return METHOD_DEF.format(name=cstr(fn.name), meth="w_" + fn.name, flags="METH_VARARGS")
    meth = "reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(w_%s))" % fn.name
    return METHOD_DEF.format(name=cstr(fn.name), meth=meth, flags="METH_FASTCALL")
GLOBAL_LINK = '  pyproxy::AddGlobalLink("{name}", get_{name});'
GLOBAL_INT = """\
  {{
    PyObject* v = PyLong_FromLong({value});
    PyDict_SetItemString(d, "{name}", v);
    Py_XDECREF(v);
  }}"""


def generate_cpp(t, types_header):
    functions = []
    for fn in t.functions:
        emit_function(functions, fn)
        functions.append("")

    def cast_list(e):
        recs = [CAST_RECORD.format(info="&%s_info" % e.ident, cast="nullptr")]
        recs += [CAST_RECORD.format(info="&%s_info" % d.ident, cast="cast%s%s" % (d.mangled, e.mangled))
                 for d, _ in e.accepts]
        recs.append(CAST_RECORD.format(info="nullptr", cast="nullptr"))
        return CAST_LIST.format(ident=e.ident, records=", ".join(recs))

    return MODULE_CPP.format(
        types_header=types_header,
        bridges_header=generate_bridges.HEADER,
        infos="\n".join(TYPE_INFO.format(ident=e.ident, mangled=cstr(e.mangled), displays=cstr("|".join(e.displays)))
                        for e in t.entries),
        cast_functions="\n".join(CAST_FUNCTION.format(derived=d.mangled, base=e.mangled, cpp=e.cpp, dcpp=dcpp)
                                 for e in t.entries for d, dcpp in e.accepts),
        cast_lists="\n".join(cast_list(e) for e in t.entries),
        entries=", ".join("&%s_info" % e.ident for e in t.entries),
        casts=", ".join("%s_casts" % e.ident for e in t.entries),
        count=len(t.entries),
        functions="\n".join(functions),
        getters="\n".join(global_getter(g) for g in t.globals if g[0] == "cvar"),
        methods="\n".join(method_def(fn) for fn in t.functions),
        globals="\n".join(GLOBAL_LINK.format(name=g[1]) if g[0] == "cvar" else GLOBAL_INT.format(name=g[1], value=g[2])
                          for g in t.globals),
    )


TYPES_H = """\
// Generated by generate.py from quarvel.table; do not edit.
#ifndef QUARVEL_WRAP_TYPES_H
#define QUARVEL_WRAP_TYPES_H

{includes}

#include "PyRuntime.h"

namespace quarvel_py {{

// Registry entries in the module's order (sorted by mangled name).
enum TypeIndex : int {{
{indices}
}};

pyproxy::TypeInfo* Type(TypeIndex i);

// The entry of a wrapped class, for the bridge: TypeOf<quarvel::QVAgent>::Get().
template <class T>
struct TypeOf;
{type_of}

}}  // namespace quarvel_py

#endif
"""
TYPE_OF = """\
template <>
struct TypeOf<{cpp}> {{
  static pyproxy::TypeInfo* Get() {{ return Type({ident}); }}
}};"""


def generate_types_h(t):
    return TYPES_H.format(
        includes="\n".join(t.includes),
        indices="\n".join("  %s = %d," % (e.ident, e.index) for e in t.entries),
        type_of="\n".join(TYPE_OF.format(cpp=c.cpp, ident=c.entry.ident) for c in t.classes),
    )


# ---- Python ------------------------------------------------------------------
# Every method has its signature (positional only: the flat functions take no
# keywords) and its description; the hooks are said in the class and in the
# method. Annotations are text while the module is read and become the
# classes they name at its end.

PY_MODULE = '''\
# Generated by generate.py from quarvel.table; do not edit.
"""The Python classes over the module _quarvel, one per wrapped class.

Each method calls its flat function of _quarvel with the object first. The
hooks that a class's documentation names are the operations native code
calls on an object: a subclass overrides them, and the class's own method
runs the native operation.
"""

from __future__ import annotations

import _quarvel
from _quarvel_methods import method as _method


def _calls(flat):
    """The decorated method calls `flat` directly; its body, the same call in
    Python, gives the name, documentation and signature that it shows."""
    return lambda plain: _method(plain, flat)


{classes}


def _resolve_annotations(classes):
    resolved = {{}}

    def resolve(text):
        if text not in resolved:
            resolved[text] = eval(text, globals())
        return resolved[text]

    for cls in classes:
        for attr in vars(cls).values():
            attr = getattr(attr, "__func__", attr)
            plain = getattr(attr, "__wrapped__", attr)
            if type(plain) is type(_resolve_annotations):
                plain.__annotations__ = {{k: resolve(v) for k, v in plain.__annotations__.items()}}


_resolve_annotations([{names}])
del _resolve_annotations
'''
PY_CLASS = '''\
class {name}({bases}):
    """{doc}"""
{body}


_quarvel.{name}_register({name})'''
PY_INIT = '''
    def __init__({params}) -> None:
        """{doc}"""
{build}'''
PY_BUILD_BRIDGE = '''\
        first = None if type(self) is {name} else self
        self.this = _quarvel.new_{name}({args})'''
PY_BUILD_PLAIN = "        self.this = _quarvel.new_{name}({args})"
PY_METHOD = '''
    @_calls(_quarvel.{fn})
    def {op}({params}) -> {result}:
        """{doc}"""
        return _quarvel.{fn}({args})'''
PY_STATIC = '''
    @staticmethod
    @_calls(_quarvel.{fn})
    def {op}({params}) -> {result}:
        """{doc}"""
        return _quarvel.{fn}({args})'''
PY_PROPERTY = '''
    {name} = property(_quarvel.{cls}_{name}_get, _quarvel.{cls}_{name}_set, doc="{doc}")'''
HOOK = "Hook: native code calls it on the object; a subclass overrides it."
PURE_HOOK = "Hook without native implementation: a subclass provides it."


def py_class(t, p):
    """The Python class of a declared class type, or None."""
    for c in t.classes:
        if c.entry is p.entry and c.shown:
            return c
    return None


def annotation(t, p):
    """The annotation of a parameter or result, as Python source."""
    if p.kind == "void":
        return "None"
    if p.kind == "scalar":
        return p.scalar.py
    if p.kind in ("voidptr", "pyobject"):
        return "object"
    c = py_class(t, p)
    if c is None:
        return repr(p.decl)  # an opaque native type, by its declared name
    return c.name if p.nonnull else c.name + " | None"


def param_list(t, params, first=None):
    """'self, f_x: float, /': positional only."""
    out = [first] if first else []
    out += ["%s: %s" % (p.name, annotation(t, p)) for p in params]
    return ", ".join(out + (["/"] if out else []))


def form(t, fn, cand):
    """One form of a method as its signature shows it."""
    params = method_params(fn, cand)
    first = None if fn.kind == "static" else "self"
    name = "__init__" if fn.kind == "new" else fn.op
    result = "None" if fn.kind == "new" else annotation(t, cand.result)
    return "%s(%s) -> %s" % (name, param_list(t, params, first), result)


def method_params(fn, cand):
    """The parameters a script passes, its object aside."""
    if fn.kind == "static":
        return cand.params
    if fn.kind == "new":
        return [p for p in cand.params if p.kind != "obj"]
    return cand.params[1:]


def signature(t, fn):
    """(parameters, argument names, result) of the Python function: the one
    form's, or, for an overloaded function, the parameters all forms share
    and *args. The argument names leave out the object."""
    first = None if fn.kind == "static" else "self"
    forms = [method_params(fn, c) for c in fn.candidates]
    shared = []
    for i, p in enumerate(forms[0]):
        if all(len(f) > i and f[i].name == p.name and f[i].decl == p.decl for f in forms[1:]):
            shared.append(p)
        else:
            break
    params = param_list(t, shared, first)
    args = [p.name for p in shared]
    if len(fn.candidates) > 1:
        params = (params + ", *args") if params else "*args"
        args.append("*args")
    results = {annotation(t, c.result) for c in fn.candidates}
    result = results.pop() if len(results) == 1 else "object"
    return params, args, result


def docstring(t, fn, hook=None):
    """The description; an overloaded function lists its forms."""
    cands = fn.candidates
    if len(cands) == 1:
        text = cands[0].doc or ""
    else:
        text = "One of %d forms, chosen by the arguments:\n\n" % len(cands) + "\n".join(
            "%s\n    %s" % (form(t, fn, c), c.doc or "") for c in cands)
    if hook:
        text += "\n\n" + hook
    return indent_doc(text, 8)


def indent_doc(text, n):
    """The text of a docstring indented by n: a text of several lines ends on
    a line of its own."""
    lines = text.replace("\\", "\\\\").split("\n")
    body = [(" " * n + line) if line else "" for line in lines[1:]]
    return "\n".join(lines[:1] + body) + ("\n" + " " * n if body else "")


def hook_of(cand):
    if not cand.flags.get("virtual"):
        return None
    return PURE_HOOK if cand.flags.get("pure") else HOOK


def class_doc(t, c):
    text = c.doc or ""
    if c.bridge:
        ops = []
        for op in generate_bridges.class_ops(t, c):
            if op.name not in ops:
                ops.append(op.name)
        if ops:
            text += "\n\nHooks, the methods native code calls on the object (a subclass overrides them):\n" + \
                textwrap.fill(", ".join(ops) + ".", 76)
        else:
            text += "\n\nHooks: none; native code calls no method of it on a subclass."
    return indent_doc(text, 4)


def py_body(t, c):
    body = []
    if any(fn.kind == "delete" for fn in c.functions):
        body.append("    __py_destroy__ = _quarvel.delete_%s" % c.name)
    members = []
    for fn in c.functions:
        if fn.kind == "new":
            params, args, _ = signature(t, fn)
            build = PY_BUILD_BRIDGE if c.bridge else PY_BUILD_PLAIN
            args = ", ".join((["first"] if c.bridge else []) + args)
            body.append(PY_INIT.format(params=params, doc=docstring(t, fn),
                                       build=build.format(name=c.name, args=args)))
        elif fn.kind in ("method", "static"):
            params, args, result = signature(t, fn)
            args = ", ".join(([] if fn.kind == "static" else ["self"]) + args)
            hook = hook_of(fn.candidates[0])
            body.append((PY_STATIC if fn.kind == "static" else PY_METHOD).format(
                fn=fn.name, op=fn.op, params=params, result=result, args=args, doc=docstring(t, fn, hook)))
        elif fn.kind == "member_get":
            members.append(PY_PROPERTY.format(name=fn.op[: -len("_get")], cls=c.name, doc=fn.candidates[0].doc or ""))
    return "\n".join(body + members)


def generate_py(t):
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
        if c.shown:
            visit(c)
    classes = [PY_CLASS.format(name=c.name, bases=", ".join(b for b in c.bases if t.class_named(b)) or "object",
                               doc=class_doc(t, c), body=py_body(t, c)) for c in order]
    return PY_MODULE.format(classes="\n\n\n".join(classes), names=", ".join(c.name for c in order))


def load(table_path):
    """The table read and checked, its registry in order, its functions listed."""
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
    return t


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
