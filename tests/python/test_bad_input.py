"""Every function of the table called with bad argument tuples raises a
Python exception, and the process survives. The sweep runs in a child
interpreter that names each call before making it, so a crash names the
function that caused it."""

import os
import subprocess
import sys

import _quarvel

from conftest import WRAPPERS_DIR, load_table

# Calls that succeed because None has a meaning there.
NONE_MEANS_SOMETHING = {
    "QVAgent_SetBrain", "QVAgent_SetMandatoryBrain", "QVBrain_SetAgentInterface",
    "CWorld_SetEventHandler", "QVNodeloom_Cast", "QVNLGrid_SetRegisteredComponents",
}

# Objects the None sweep calls methods on, by class (a derived class where
# the class itself is used only through subclasses).
FACTORIES = {
    "QVPoint": "q.new_QVPoint(0.0, 0.0, 0.0)",
    "QVOS": "q.new_QVOS()",
    "QVSchedule": "q.new_QVScheduleScriptable(None, 0.0)",
    "QVAgentInterface": "q.new_QVAgent(None)",
    "QVWorld": "q.new_QVWorld(None)",
    "QVFeature": "feature()",
}
ABSTRACT_ONLY = {"PyIterator", "QVAction", "QVPerception", "QVBrain", "QVNLAction",
                 "QVNLPerception", "QVNLPerceptionWithParameter"}


def refused_value(p):
    """A value that the parameter's conversion refuses."""
    if p.kind == "scalar" and p.decl == "std::string":
        return "1.5"
    if p.kind == "scalar":
        return repr("bad")
    return repr("bad")


def valid_placeholder(p):
    if p.kind == "scalar":
        return {"std::string": repr(""), "bool": "False", "int": "0", "unsigned int": "0",
                "ptrdiff_t": "0", "size_t": "0"}.get(p.decl, "0.0")
    return "None"


def sweep_calls(table):
    """(label, expression, must_raise) for every function of the table."""
    calls = []
    for fn in table.functions:
        arities = sorted({len(c.params) for c in fn.candidates}) if fn.kind != "register" else [1]
        name = "q." + fn.name
        calls.append((fn.name, "%s(*([None] * %d))" % (name, arities[-1] + 1), True))
        if arities[0] > 0:
            calls.append((fn.name, "%s(*([None] * %d))" % (name, arities[0] - 1), True))
        if fn.kind == "register":
            continue
        for c in fn.candidates:
            params = c.params
            if fn.kind == "new" and params and params[0].kind == "obj":
                if len(params) == 1:
                    continue
                calls.append((fn.name, "%s(None, %s)" % (name, ", ".join(refused_value(p) for p in params[1:])), True))
                calls.append((fn.name, "%s(object(), %s)" % (name, ", ".join(refused_value(p) for p in params[1:])), True))
            elif params:
                calls.append((fn.name, "%s(%s)" % (name, ", ".join(refused_value(p) for p in params)), True))
            if fn.kind in ("method", "member_get") and params:
                rest = [valid_placeholder(p) for p in params[1:]]
                calls.append((fn.name, "%s(%s)" % (name, ", ".join(["None"] + rest)), True))
            if fn.kind in ("delete", "disown"):
                calls.append((fn.name, "%s(None)" % name, False))
            if fn.kind == "member_set":
                calls.append((fn.name, "%s(None, 1.0)" % name, False))
            # None for each pointer parameter after a valid object.
            if fn.kind in ("method", "static"):
                first = 1 if fn.kind == "method" else 0
                ptrs = [i for i, p in enumerate(params) if i >= first and p.kind in ("pointer", "reference", "value", "voidptr")]
                if not ptrs:
                    continue
                cls = fn.cls.name
                if fn.kind == "method":
                    if cls in ABSTRACT_ONLY:
                        continue
                    factory = FACTORIES.get(cls, "q.new_%s(None)" % cls)
                else:
                    factory = None
                args = ([factory] if factory else []) + [valid_placeholder(p) for p in params[first:]]
                calls.append((fn.name, "%s(%s)" % (name, ", ".join(args)), fn.name not in NONE_MEANS_SOMETHING))
    return calls


CHILD = r'''
import sys
sys.path.insert(0, sys.argv[1])
import _quarvel as q
import quarvel  # owning proxies are destroyed through the bound classes

def feature():
    o = q.new_QVObject(None)
    q.QVObject_CreateFeatureNumber(o, "f", 1.0)
    q.QVObject_GetFeature(o, "f")
    keep.append(o)
    return q.QVObject_GetFeature(o, "f")

keep = []
failures = []
for line in sys.stdin:
    label, must_raise, expr = line.rstrip("\n").split("\t")
    sys.stderr.write("CALL %s: %s\n" % (label, expr))
    sys.stderr.flush()
    try:
        eval(expr)
    except Exception:
        continue
    if must_raise == "1":
        failures.append(expr)
print("".join("NOT REFUSED %s\n" % f for f in failures), end="")
'''


def test_every_function_of_the_module_is_in_the_table():
    table = load_table()
    listed = [fn.name for fn in table.functions]
    module = [n for n, v in vars(_quarvel).items() if callable(v) and not n.startswith("__")]
    assert module == listed


def test_bad_input_never_crashes():
    table = load_table()
    calls = sweep_calls(table)
    stdin = "".join("%s\t%d\t%s\n" % (label, must, expr) for label, expr, must in calls)
    env = dict(os.environ)
    proc = subprocess.run([sys.executable, "-c", CHILD, WRAPPERS_DIR], input=stdin, text=True,
                          capture_output=True, env=env, timeout=300)
    last = [l for l in proc.stderr.splitlines() if l.startswith("CALL ")][-1:]
    assert proc.returncode == 0, "child died (%d) at %s" % (proc.returncode, last)
    not_refused = [l for l in proc.stdout.splitlines() if l.startswith("NOT REFUSED")]
    assert not_refused == [], "these calls raised nothing:\n" + "\n".join(not_refused)
    assert len(calls) > 3 * len(table.functions)
