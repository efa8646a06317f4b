"""The hand-over flags of the module functions: takes, keeps, releases.

Read from the rows; each flag is one small emitter, called by
emit_module.emit_call: the checks before the call and the hand-overs after it.
"""

import re

from converters import cstr
from table_reader import TableError, flag_match


ENGINE_WORLD = "quarvel::QVWorld"
ENGINE_OBJECT = "quarvel::QVObject"
HOLDERS = {"world": "pyproxy::EngineWorldHolder()", "runner": "pyproxy::RunnerHolder()",
           "handler": "pyproxy::HandlerHolder()"}


TAKES = re.compile(r"^(?P<n>\d+)(?:@(?P<holder>world|runner))?(?P<cond>\?)?(?P<deletable>~)?$")
KEEPS = re.compile(r"^(?P<n>\d+)(?:@(?P<keeper>handler|released))?(?P<add>\+)?(?::(?P<unlink>[\w:]+))?$")
RELEASES = re.compile(r"^(?:@runner|[A-Za-z_][\w:]*)$")


def object_var(fn, p, n):
    """The variable emit_conversions converts object argument n into: self for
    the called object, a<n> for a pointer, v<n> for a reference or a value."""
    if n == 1 and fn.kind not in ("static", "new"):
        return "self"
    return "a%d" % n if p.kind == "pointer" else "v%d" % n


def arg_var(fn, cand, n, of_class=True):
    """The pointer variable of argument n as emit_conversions names it."""
    if n < 1 or n > len(cand.params):
        raise TableError("%s: no argument %d" % (fn.name, n))
    p = cand.params[n - 1]
    if p.kind not in ("pointer", "reference", "value") or (of_class and not p.entry.is_class):
        raise TableError("%s: argument %d is not an object of a wrapped class" % (fn.name, n))
    return object_var(fn, p, n)


def parsed_takes(fn, cand):
    """(n, variable, holder expression, holder name, conditional, deletable) or None."""
    m = flag_match(fn, cand, "takes", TAKES, "N[@world|@runner][?][~]")
    if not m:
        return None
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
    m = flag_match(fn, cand, "keeps", KEEPS, "N[@handler|@released][+][:unlink]")
    if not m:
        return None
    n = int(m.group("n"))
    keeper = m.group("keeper")
    if keeper == "released" and not cand.flags.get("releases"):
        raise TableError("%s: keeps=...@released needs releases=" % fn.name)
    if keeper is None and fn.kind == "static":
        raise TableError("%s: a class-wide function keeps for a named keeper" % fn.name)
    return n, arg_var(fn, cand, n, of_class=False), keeper, bool(m.group("add")), m.group("unlink")


def parsed_releases(fn, cand):
    m = flag_match(fn, cand, "releases", RELEASES, "<function of the object> or releases=@runner")
    if not m:
        return None
    v = m.group(0)
    if v != "@runner" and not cand.flags.get("takes"):
        raise TableError("%s: releases=<function> goes with takes=" % fn.name)
    return v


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
