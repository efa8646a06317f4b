"""The bridge classes PyDirector_<Class>, generated from quarvel.table.

Imported by generate.py, which hands over the parsed table. Every class line
flagged 'bridge' gets a bridge class that derives from the wrapped class and
from PyDirector and overrides each virtual operation the table declares for
the class and its bases (the vfn rows) with a redirected operation. The
protocol itself (marking aside) is hand-written once, in PyDirectorCall.*.

What the rows give a redirected operation:
  - the Python method: the operation's name;
  - arguments and result, converted by their declared types;
  - the texts: the declared result type, the class line's name;
  - the marked call: the wrapped class's own implementation, or, where the
    nearest row up the bases carries the flag 'pure', the pure-virtual error
    naming the class of that row and the row's parameter names:
    "quarvel::QVAction::OnActivate(p_agent_int)."
  - the shortcut: an operation with a native implementation whose module
    functions of that name, on the class and its bases, only mark and call
    (PLAIN_CALL_FLAGS) runs natively, with no Python call, while the script's
    class leaves it to the library (an OverrideCheck member of the bridge).
Outputs: quarvel_bridges.h and quarvel_bridges.cpp beside the module's C++.
"""

import os
import re

from converters import cstr

HEADER = "quarvel_bridges.h"
SOURCE = "quarvel_bridges.cpp"


# A list of actions returned by value may also come back as any sequence of
# actions (None: none): the entry of the actions' type, by list type.
ACTION_LISTS = {"std::list<quarvel::QVAction*>": "quarvel_py::TypeOf<quarvel::QVAction>::Get()"}


class BridgeError(Exception):
    pass


def read_max_args(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "PyDirectorCall.h")):
    """pydirector::Call::kMaxArgs, the room a call has for its arguments."""
    with open(path, encoding="utf-8") as f:
        m = re.search(r"static constexpr std::size_t kMaxArgs = (\d+);", f.read())
    if not m:
        raise BridgeError("%s: no kMaxArgs" % path)
    return int(m.group(1))


MAX_ARGS = read_max_args()


def type_expr(p):
    return "quarvel_py::Type(quarvel_py::%s)" % p.entry.ident


# Row flags that leave a module function of a virtual method doing nothing
# but the marked call and its conversions: where the script's class keeps
# such a function, the operation may run natively without it.
PLAIN_CALL_FLAGS = {"virtual", "pure", "view", "handback", "plainresult", "ownsitems"}


class Op:
    """One virtual operation as the nearest row up the bases declares it."""

    def __init__(self, cls, name, cand):
        self.cls = cls
        self.name = name
        self.params = cand.params[1:]
        self.result = cand.result
        self.pure = bool(cand.flags.get("pure"))
        self.flats = []  # the module functions of the operation, set by class_ops
        self.check = None  # the bridge's OverrideCheck member, or None
        if len(self.params) > MAX_ARGS:
            raise BridgeError("%s_%s: at most %d arguments cross the bridge" % (cls.name, name, MAX_ARGS))

    @property
    def key(self):
        return (self.name, tuple(p.decl.replace(" ", "") for p in self.params))

    def pure_text(self):
        return "%s::%s(%s)." % (self.cls.cpp, self.name, ",".join(p.name for p in self.params))


def own_ops(cls):
    for fn in cls.functions:
        if fn.kind != "method":
            continue
        for cand in fn.candidates:
            if cand.flags.get("virtual"):
                yield Op(cls, fn.op, cand)


def inherited_ops(t, cls):
    ops = list(own_ops(cls))
    seen = {op.key for op in ops}
    for b in cls.bases:
        bc = t.class_named(b)
        if bc is None:
            continue  # a registry entry that is not a class declares nothing here
        for op in inherited_ops(t, bc):
            if op.key not in seen:
                seen.add(op.key)
                ops.append(op)
    return ops


def lineage(t, cls):
    """The class and every class among its bases, each once."""
    found = [cls]
    for b in cls.bases:
        bc = t.class_named(b)
        for c in lineage(t, bc) if bc else []:
            if c not in found:
                found.append(c)
    return found


def native_flats(t, cls, name):
    """The module functions of `name` on the class and its bases, each a
    virtual method whose rows only mark and call, or None where a row of
    that name does more (a hand-over, its own expression)."""
    flats = []
    for c in lineage(t, cls):
        for fn in c.functions:
            if fn.kind != "method" or fn.op != name:
                continue
            if any(cand.body or set(cand.flags) - PLAIN_CALL_FLAGS for cand in fn.candidates):
                return None
            if all(cand.flags.get("virtual") for cand in fn.candidates):
                flats.append(fn.name)
    return flats


def class_ops(t, cls):
    """The class's own rows in their order, then the inherited ones it leaves;
    each operation with a native implementation that the script's class may
    leave to the library gets its check."""
    ops = inherited_ops(t, cls)
    names = [op.name for op in ops]
    for i, op in enumerate(ops):
        flats = None if op.pure else native_flats(t, cls, op.name)
        if flats:
            op.flats = flats
            suffix = "_%d" % names[:i].count(op.name) if names.count(op.name) > 1 else ""
            op.check = "py_check_%s%s" % (op.name, suffix)
    return ops


def cpp_type(p, param):
    if p.kind == "void":
        return "void"
    if p.kind == "scalar":
        if not p.scalar.crosses_bridge:
            raise BridgeError("type %r cannot cross the bridge" % p.decl)
        return p.cpp
    if p.kind == "pointer":
        return p.entry.cpp + "*"
    if p.kind == "reference":
        return ("const " if "const" in p.decl.split() else "") + p.entry.cpp + "&"
    if p.kind == "value":
        return ("const %s&" % p.entry.cpp) if param else p.entry.cpp
    raise BridgeError("type %r cannot cross the bridge" % p.decl)


def signature(op, qualified=None):
    params = ", ".join("%s a%d" % (cpp_type(p, True), i + 1) for i, p in enumerate(op.params))
    name = ("%s::%s" % (qualified, op.name)) if qualified else op.name
    return "%s %s(%s)" % (cpp_type(op.result, False), name, params)


def constructors(cls):
    for fn in cls.functions:
        if fn.kind == "new":
            for cand in fn.candidates:
                yield [p for p in cand.params if p.kind != "obj"]


def ctor_params(params):
    return "".join(", %s a%d" % (cpp_type(p, True), i + 2) for i, p in enumerate(params))


def ctor_args(params):
    return ", ".join("a%d" % (i + 2) for i in range(len(params)))


def bridge_name(cls):
    return "PyDirector_" + cls.name


def emit_declaration(out, t, cls, ops):
    name = bridge_name(cls)
    out.append("class %s : public %s, public PyDirector {" % (name, cls.cpp))
    out.append(" public:")
    for params in constructors(cls):
        out.append("  %s%s(PyObject* self%s);" % ("explicit " if not params else "", name, ctor_params(params)))
    # Slot order: the destructor where the wrapped class declares its own,
    # as the class line's dtor flag says.
    dtor = "  ~%s() override;" % name
    late = cls.flags.get("dtor") == "last"
    after_ops = cls.flags.get("dtor") == "after-ops"
    if not late and not after_ops:
        out.append(dtor)
    for op in ops:
        out.append("  %s override;" % signature(op))
    if after_ops:
        out.append(dtor)
    out.append("  bool py_get_inner(const char* name) const override;")
    out.append("  void py_set_inner(const char* name, bool val) const override;")
    if late:
        out.append(dtor)
    checks = [op for op in ops if op.check]
    if checks:
        out.append("")
        out.append("  // Whether the script's class leaves the operation to the library.")
        for op in checks:
            out.append("  static pydirector::OverrideCheck %s;" % op.check)
    out.append("")
    out.append(" private:")
    out.append("  mutable std::map<std::string, bool> inner;")
    out.append("};")
    out.append("")
    # delete_ reaches the whole bridge object also where the wrapped class
    # has no virtual destructor, and refuses every other object.
    out.append("namespace pyproxy {")
    out.append("template <>")
    out.append("inline bool DeleteObject<%s>(%s* p) {" % (cls.cpp, cls.cpp))
    out.append("  return pydirector::DeleteWhole<%s, %s>(p);" % (cls.cpp, name))
    out.append("}")
    out.append("}  // namespace pyproxy")
    out.append("")


def emit_operation(out, cls, op):
    name = bridge_name(cls)
    out.append("%s {" % signature(op, name))
    args = ", ".join("a%d" % (i + 1) for i in range(len(op.params)))
    if op.pure:
        out.append("  if (PyDirector::py_get_up()) pydirector::PureVirtual(%s);" % cstr(op.pure_text()))
    elif op.check:
        out.append("  if (PyDirector::py_get_up() || %s.Inherited(*this)) return %s::%s(%s);"
                   % (op.check, cls.cpp, op.name, args))
    else:
        out.append("  if (PyDirector::py_get_up()) return %s::%s(%s);" % (cls.cpp, op.name, args))
    # A record passed by value reaches Python as a proxy of the operation's
    # own copy, valid while the call lasts: a proxy kept longer is refused.
    for i, p in enumerate(op.params):
        if p.kind == "value":
            out.append("  %s copy%d = a%d;" % (p.entry.cpp, i + 1, i + 1))
            out.append("  pyproxy::LiveScope live%d(&copy%d);" % (i + 1, i + 1))
    out.append("  static PyObject* const name = pydirector::MethodName(%s);" % cstr(op.name))
    out.append("  pydirector::Call call(*this, %s, %s, name);" % (cstr(cls.name), cstr(op.name)))
    for i, p in enumerate(op.params):
        n = i + 1
        if p.kind == "scalar":
            conv = p.scalar.to_python("a%d" % n)
        elif p.kind == "pointer":
            conv = "pydirector::FromObject(a%d, %s)" % (n, type_expr(p))
        elif p.kind == "reference":
            conv = "pydirector::FromObject(&a%d, %s)" % (n, type_expr(p))
        elif p.kind == "value":
            conv = "pydirector::FromObject(&copy%d, %s)" % (n, type_expr(p))
        else:
            raise BridgeError("%s.%s: argument type %r" % (cls.name, op.name, p.decl))
        # An object that outlives the call may be kept for the next one; the
        # call's own copy of a record may not.
        reusable = p.kind in ("pointer", "reference")
        out.append("  call.%s(%s);" % ("Object" if reusable else "Arg", conv))
    r = op.result
    decl = cstr(r.decl)
    if r.kind == "void":
        out.append("  call.Invoke();")
    elif r.kind == "scalar":
        out.append("  return %s;" % r.scalar.from_python("call.Invoke()"))
    elif r.kind in ("pointer", "reference"):
        ref = r.kind == "reference"
        got = "pydirector::ResultObjectOf<%s>(*this, call.Invoke(), %s, %s, %s)" % (
            r.entry.cpp, type_expr(r), decl, "true" if ref else "false")
        out.append("  return %s%s;" % ("*" if ref else "", got))
    elif r.kind == "value" and r.entry.cpp in ACTION_LISTS:
        out.append("  return pydirector::ResultActions(call.Invoke(), %s, %s, %s);"
                   % (type_expr(r), ACTION_LISTS[r.entry.cpp], decl))
    elif r.kind == "value":
        out.append("  return pydirector::ResultCopy<%s>(call.Invoke(), %s, %s);" % (r.entry.cpp, type_expr(r), decl))
    else:
        raise BridgeError("%s.%s: result type %r" % (cls.name, op.name, r.decl))
    out.append("}")
    out.append("")


def emit_definitions(out, cls, ops):
    name = bridge_name(cls)
    for params in constructors(cls):
        out.append("%s::%s(PyObject* self%s) : %s(%s), PyDirector(self) {}"
                   % (name, name, ctor_params(params), cls.cpp, ctor_args(params)))
    out.append("")
    out.append("%s::~%s() = default;" % (name, name))
    out.append("")
    for op in ops:
        if op.check:
            flats = "%s_%s_flats" % (name, op.check)
            out.append("static const char* const %s[] = {%s, nullptr};"
                       % (flats, ", ".join(cstr(f) for f in op.flats)))
            out.append("pydirector::OverrideCheck %s::%s(%s, %s);" % (name, op.check, cstr(op.name), flats))
    out.append("")
    for op in ops:
        emit_operation(out, cls, op)
    out.append("bool %s::py_get_inner(const char* name) const {" % name)
    out.append("  const auto it = inner.find(name);")
    out.append("  return it != inner.end() && it->second;")
    out.append("}")
    out.append("")
    out.append("void %s::py_set_inner(const char* name, bool val) const { inner[name] = val; }" % name)
    out.append("")


def outputs(t, out_dir):
    """{path: text} of the two files, for the classes flagged 'bridge'."""
    header = ["// Generated by generate_bridges.py from quarvel.table; do not edit.",
              "#ifndef QUARVEL_BRIDGES_H", "#define QUARVEL_BRIDGES_H", "",
              "#include <map>", "#include <string>", "",
              '#include "PyDirectorCall.h"', '#include "PyOverrideCheck.h"', '#include "quarvel_wrap_types.h"', ""]
    source = ["// Generated by generate_bridges.py from quarvel.table; do not edit.", "",
              '#include "%s"' % HEADER, ""]
    for cls in t.classes:
        if not cls.bridge:
            continue
        try:
            ops = class_ops(t, cls)
            emit_declaration(header, t, cls, ops)
            emit_definitions(source, cls, ops)
        except BridgeError as e:
            raise BridgeError("bridge of %s: %s" % (cls.name, e))
    header.append("#endif")
    return {
        os.path.join(out_dir, HEADER): "\n".join(header) + "\n",
        os.path.join(out_dir, SOURCE): "\n".join(source) + "\n",
    }
