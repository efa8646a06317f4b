"""The module's C++ (quarvel_wrap.cpp) and its type header
(quarvel_wrap_types.h), from the read table.

Each row kind has its emitter; the code comes from the named templates. The
hand-over flags of a row are emit_ownership's.
"""

import re

import generate_bridges
from converters import SCALARS, cstr
from emit_ownership import emit_ownership_after, emit_ownership_checks, hands_over, object_var
from table_reader import TableError, flag_match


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
            var = object_var(fn, p, k)
            out.append(ARG_POINTER.format(
                cpp=p.cpp, var=var, ident=p.entry.ident, nonnull="true" if p.nonnull else "false",
                flags="", **names))
            if p.kind in ("reference", "value") and var != "self":
                out.append(ARG_DEREF.format(cpp=p.cpp, **names))


def call_args(cand, skip_first):
    ps = cand.params[1:] if skip_first else cand.params
    first = 2 if skip_first else 1
    return ", ".join("a%d" % (first + i) for i, p in enumerate(ps) if p.kind != "obj")


# By-value results of the bridge's ACTION_LISTS types are lists of actions
# (see ownsitems).
COMPONENT_LISTS = ("std::list<quarvel::INLComponent*>",)


def result_key(fn, cand):
    """The object whose end ends a pointer result's validity."""
    if cand.flags.get("view"):
        if fn.kind == "static":
            raise TableError("%s: a view needs a called object" % fn.name)
        return "pyproxy::LiveKey(self)"
    if cand.result.entry.is_class:
        return "pyproxy::LiveKey(r)"
    return "nullptr"


RANGE = re.compile(r"^(?P<args>\d+(?:,\d+)*):(?P<rule>[A-Za-z_][\w:]*)$")
RANGE_CHECK = "  if (!pyproxy::ArgInRange({a}, {rule}, {fn}, {n}, {decl})) return nullptr;"


def emit_range_checks(out, fn, cand):
    """Before the call: a number outside the range that the native setter
    itself applies is refused (the rule is the native constant)."""
    m = flag_match(fn, cand, "range", RANGE, "N[,N...]:<range constant>")
    if not m:
        return
    for n in map(int, m.group("args").split(",")):
        if n < 1 or n > len(cand.params):
            raise TableError("%s: no argument %d" % (fn.name, n))
        p = cand.params[n - 1]
        if p.kind != "scalar" or p.scalar.py not in ("int", "float"):
            raise TableError("%s: argument %d is not a number" % (fn.name, n))
        out.append(RANGE_CHECK.format(a="a%d" % n, rule=m.group("rule"), fn=cstr(fn.name), n=n,
                                      decl=cstr(p.decl)))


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
        if r.entry.cpp in generate_bridges.ACTION_LISTS:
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
    # A part or a view keeps the object it was called on alive.
    alive = flags.get("keepalive") or (1 if (flags.get("part") or flags.get("view")) and fn.kind != "static" else None)
    if alive:
        out.append("    pyproxy::KeepArgumentAlive(res, r, o%s);" % alive)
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
