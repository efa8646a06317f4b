"""What both generators know of a scalar type, one converter object per type.

A converter names the C++ type of a declared scalar and the runtime's
functions that convert it: for the module functions the argument conversion
(which checks the value and sets the error text naming the declared type),
the candidate test of overload dispatch and the result; for the bridge the
argument passed to Python and the result taken back from it (whose mismatch
text names the declared type too); and the Python type a script passes.
"""


def cstr(text):
    """A C++ string literal of `text`."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Scalar:
    def __init__(self, decl, cpp, py, arg, check, result, to_python=None, from_python=None):
        self.decl = decl  # as declared and as the messages show it
        self.cpp = cpp
        self.py = py  # the Python type, for signatures
        self._arg = arg
        self._check = check
        self._result = result
        self._to_python = to_python
        self._from_python = from_python

    # ---- module functions (pyproxy::) ----

    def arg_conversion(self, o, a, fn, n):
        """Declares `a` and converts `o` into it, or returns the error."""
        return ("  %s %s{};\n  if (!pyproxy::%s(%s, &%s, %s, %d, %s)) return nullptr;"
                % (self.cpp, a, self._arg, o, a, cstr(fn), n, cstr(self.decl)))

    def test(self, item):
        return "pyproxy::%s(%s)" % (self._check, item)

    def result(self, expr):
        return "pyproxy::%s(%s)" % (self._result, expr)

    # ---- bridge operations (pydirector::) ----

    @property
    def crosses_bridge(self):
        return self._to_python is not None

    def to_python(self, a):
        return "pydirector::%s(%s)" % (self._to_python, a)

    def from_python(self, r):
        return "pydirector::%s(%s, %s)" % (self._from_python, r, cstr(self.decl))


SCALARS = {s.decl: s for s in (
    #      declared           C++ type          Python  argument      test          result        bridge: to Python, from Python
    Scalar("int",             "int",            "int",  "ArgInt",     "CheckInt",   "FromInt",    "FromInt",    "ResultInt"),
    Scalar("unsigned int",    "unsigned int",   "int",  "ArgUInt",    "CheckUInt",  "FromUInt",   "FromUInt",   "ResultUInt"),
    Scalar("ptrdiff_t",       "std::ptrdiff_t", "int",  "ArgPtrdiff", "CheckInt",   "FromInt"),
    Scalar("size_t",          "std::size_t",    "int",  "ArgSize",    "CheckUInt",  "FromUInt"),
    Scalar("float",           "float",          "float", "ArgFloat",  "CheckFloat", "FromDouble", "FromFloat",  "ResultFloat"),
    Scalar("double",          "double",         "float", "ArgDouble", "CheckDouble", "FromDouble", "FromDouble", "ResultDouble"),
    Scalar("quarvel::QVTime", "quarvel::QVTime", "float", "ArgDouble", "CheckDouble", "FromDouble", "FromDouble", "ResultDouble"),
    Scalar("bool",            "bool",           "bool", "ArgBool",    "CheckBool",  "FromBool",   "FromBool",   "ResultBool"),
    Scalar("std::string",     "std::string",    "str",  "ArgString",  "CheckString", "FromString", "FromString", "ResultString"),
)}
