"""Reads quarvel.table into the Table the emitters walk.

The table's classes, their rows as module functions with their candidates
(declared parameters and result, row flags, description) and the registry
entries, sorted by mangled name. The format of the table is described at the
top of the table itself; a broken table raises TableError naming its line.
"""

import re

from converters import SCALARS


class TableError(Exception):
    pass


def flag_match(fn, cand, flag, pattern, form):
    """The match of the row's flag with its pattern, or None where the row
    lacks the flag; a value of another form is refused, `form` saying the
    right one."""
    v = cand.flags.get(flag)
    if not v:
        return None
    m = pattern.match(str(v))
    if not m:
        raise TableError("%s: %s=%s, not %r" % (fn.name, flag, form, v))
    return m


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
