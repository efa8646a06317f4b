"""A script's event handler: its key and mouse methods called unmarked and
marked, their conversions and texts, and (under Xvfb) real input events
travelling from the window through the script's OnEvent, the native dispatch
and back into the script's key and mouse methods."""

import gc

import pytest

import quarvel
import _quarvel as q
from testkit import X11_CHILD, f32, needs_xvfb, printed_tuples, run_in_xvfb

MISMATCH = "PyDirector type mismatch"
METHOD = "PyDirector method error"

HANDLERS = [
    ("OnKeyDown", (65, 97, True, False)), ("OnKeyUp", (66, 98, False, True)),
    ("OnLeftMouseDown", (1, 2)), ("OnRightMouseDown", (3, 4)), ("OnMiddleMouseDown", (5, 6)),
    ("OnLeftMouseUp", (-1, 7)), ("OnRightMouseUp", (8, 9)), ("OnMiddleMouseUp", (10, 11)),
    ("OnMouseMove", (640, 480)), ("OnMouseWheel", (-1.5,)),
]
NAMES = [h[0] for h in HANDLERS]


class Logged(quarvel.CEventHandler):
    """Every handler logs its arguments and answers what the test gives."""

    def __init__(self, answer=True):
        quarvel.CEventHandler.__init__(self)
        self.log = []
        self.answer = answer

    def _handle(self, name, args):
        self.log.append((name,) + args)
        if isinstance(self.answer, BaseException):
            raise self.answer
        return self.answer


for _name in NAMES + ["OnEvent"]:
    setattr(Logged, _name, (lambda n: lambda self, *a: self._handle(n, a))(_name))


@pytest.mark.parametrize("name,args", HANDLERS, ids=NAMES)
def test_unmarked_handler_gets_converted_arguments(name, args):
    h = Logged(answer=2)
    assert getattr(q, "CEventHandler_" + name)(h.this, *args) is True
    assert h.log == [(name,) + args]
    assert [type(a) for a in h.log[0][1:]] == [type(a) for a in args]  # ints, bools, a float


def test_wheel_reaches_python_as_the_single_precision_value():
    h = Logged()
    q.CEventHandler_OnMouseWheel(h.this, 0.1)
    assert h.log == [("OnMouseWheel", f32(0.1))]


# (answer, expected value or (error, text))
ANSWERS = [
    (True, True), (False, False), (2, True), (0, False), (-1, True),
    (None, (TypeError, "in output value of type 'bool'")),
    ("yes", (TypeError, "in output value of type 'bool'")),
    (1.0, (TypeError, "in output value of type 'bool'")),
    (2 ** 40, (TypeError, "in output value of type 'bool'")),
]


@pytest.mark.parametrize("answer,expected", ANSWERS, ids=[repr(a[0]) for a in ANSWERS])
def test_handler_answer_conversion(answer, expected):
    h = Logged(answer=answer)
    for name, args in HANDLERS:
        fn = getattr(q, "CEventHandler_" + name)
        if isinstance(expected, tuple):
            error, text = expected
            with pytest.raises(error) as e:
                fn(h.this, *args)
            assert str(e.value) == "%s %s" % (MISMATCH, text)
        else:
            assert fn(h.this, *args) is expected


@pytest.mark.parametrize("name,args", HANDLERS, ids=NAMES)
def test_method_error_names_the_handler(name, args):
    h = Logged(answer=ValueError("bad input"))
    with pytest.raises(ValueError) as e:
        getattr(q, "CEventHandler_" + name)(h.this, *args)
    assert str(e.value) == "bad input %s Error detected when calling 'CEventHandler.%s'" % (METHOD, name)


def test_marked_handlers_answer_false_without_python():
    h = Logged(answer=AssertionError("Python reached"))
    for name, args in HANDLERS:
        assert getattr(q, "CEventHandler_" + name)(h, *args) is False
    assert h.log == []


def test_handler_calling_its_own_base_from_inside_does_not_recurse():
    class Base(quarvel.CEventHandler):
        calls = 0

        def OnKeyDown(self, key, char, control, shift):
            Base.calls += 1
            return q.CEventHandler_OnKeyDown(self, key, char, control, shift)

    b = Base()
    assert q.CEventHandler_OnKeyDown(b.this, 1, 2, False, False) is False
    assert Base.calls == 1


def test_collected_handler_is_an_uninitialised_self():
    h = Logged()
    view = h.this
    view.disown()
    del h
    gc.collect()
    with pytest.raises(RuntimeError) as e:
        q.CEventHandler_OnMouseMove(view, 1, 2)
    assert str(e.value) == "'self' unitialized, maybe you forgot to call CEventHandler.__init__."
    q.delete_CEventHandler(view)


# ---- real input under Xvfb -------------------------------------------------------------

X_PRELUDE = X11_CHILD + r'''
import _quarvel as q
import quarvel
W = quarvel.CWorld

xt = ctypes.CDLL("libXtst.so.6")
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

W.SetUsePhysics(False)
W.Init()
dpy = focus_newest_window()  # the window: keys go where the focus is

def key(keysym, down):
    xt.XTestFakeKeyEvent(dpy, x11.XKeysymToKeycode(dpy, keysym), down, 0)

def button(number, down):
    xt.XTestFakeButtonEvent(dpy, number, down, 0)

def move(x, y):
    xt.XTestFakeMotionEvent(dpy, -1, x, y, 0)

class Frames(quarvel.CSimObject):
    """Sends the given input in the third frame and stops the loop later."""
    def __init__(self, send, last=40):
        quarvel.CSimObject.__init__(self)
        self.SetActive(False)
        self.send, self.last, self.frames = send, last, 0
    def OnObjectUpdate(self):
        self.frames += 1
        if self.frames == 3:
            self.send()
            x11.XSync(dpy, 0)
        if self.frames == self.last:
            W.Stop()

log = []

class Routed(quarvel.CEventHandler):
    """Every event goes through the native dispatch; what it returns is logged."""
    def OnEvent(self, event):
        log.append(("event", type(event).__name__, event.own()))
        answer = q.CEventHandler_OnEvent(self, event)
        log.append(("dispatch", answer))
        return answer

def logger(name, answer):
    def handler(self, *args):
        log.append((name,) + args)
        if isinstance(answer, BaseException):
            raise answer
        return answer
    return handler

for name in ("OnKeyDown", "OnKeyUp", "OnLeftMouseDown", "OnRightMouseDown", "OnMiddleMouseDown",
             "OnLeftMouseUp", "OnRightMouseUp", "OnMiddleMouseUp", "OnMouseMove", "OnMouseWheel"):
    setattr(Routed, name, logger(name, 2 if name == "OnKeyDown" else name.startswith("OnMouse")))
'''

@needs_xvfb
def test_window_input_travels_through_the_scripts_handler():
    out = run_in_xvfb(X_PRELUDE + r'''
XK_a, XK_Shift_L, XK_Control_L = 0x61, 0xffe1, 0xffe3

def send():
    log.append("sent")
    key(XK_a, 1); key(XK_a, 0)
    key(XK_Shift_L, 1); key(XK_a, 1); key(XK_a, 0); key(XK_Shift_L, 0)
    key(XK_Control_L, 1); key(XK_a, 1); key(XK_a, 0); key(XK_Control_L, 0)
    move(10, 20)
    for b in (1, 1, 3, 2):  # the second left click is also a double click
        button(b, 1); button(b, 0)
    button(4, 1); button(4, 0)
    button(5, 1); button(5, 0)
    move(30, 40)

h = Routed()
W.SetEventHandler(h)
frames = Frames(send)
assert frames.Init()
W.Run()
for entry in log[log.index("sent") + 1:]:
    print(repr(entry))
''')
    got = printed_tuples(out)
    events = [e for e in got if e[0] == "event"]
    assert events and all(e == ("event", "PyProxyObject", False) for e in events)  # a bare, non-owning proxy
    # Each event runs the script's OnEvent and, nested in it, at most one
    # handler; the dispatch answers the handler's truth value, and false when
    # no handler takes the event.
    calls = []  # (the handler call nested in the event's OnEvent or None, the dispatch's answer)
    i = 0
    while i < len(got):
        assert got[i][0] == "event", got[i]
        handler = None if got[i + 1][0] == "dispatch" else got[i + 1]
        i += 1 if handler is None else 2
        assert got[i][0] == "dispatch", got[i]
        calls.append((handler, got[i][1]))
        i += 1
    keys = [h for h, _ in calls if h and h[0] in ("OnKeyDown", "OnKeyUp")]
    assert ("OnKeyDown", 65, 97, False, False) in keys and ("OnKeyUp", 65, 97, False, False) in keys
    assert ("OnKeyDown", 65, 65, False, True) in keys  # shifted: the character 'A'
    assert any(k[0] == "OnKeyDown" and k[1] == 65 and k[3] is True for k in keys)  # with control
    assert all(type(k[1]) is int and type(k[2]) is int and type(k[3]) is bool and type(k[4]) is bool
               for k in keys)
    mouse = [h for h, _ in calls if h and "Mouse" in h[0]]
    names = [m[0] for m in mouse if m[0] != "OnMouseMove"]
    assert names == ["OnLeftMouseDown", "OnLeftMouseUp"] * 2 + ["OnRightMouseDown", "OnRightMouseUp",
                     "OnMiddleMouseDown", "OnMiddleMouseUp", "OnMouseWheel", "OnMouseWheel"]
    assert ("OnLeftMouseDown", 10, 20) in mouse and ("OnMouseMove", 30, 40) in mouse
    wheels = [m for m in mouse if m[0] == "OnMouseWheel"]
    assert wheels == [("OnMouseWheel", 1.0), ("OnMouseWheel", -1.0)] and type(wheels[0][1]) is float
    assert [h for h, _ in calls].count(None) == 1  # the double click (code 8): no handler
    for handler, answer in calls:
        if handler is None:
            assert answer is False  # an event no handler takes (a double click, say)
        else:
            # 2 from OnKeyDown comes back to the script's OnEvent as True.
            assert answer is (handler[0] == "OnKeyDown" or handler[0].startswith("OnMouse")), handler


@needs_xvfb
def test_failing_handler_under_the_frame_loop_ends_the_run_with_its_error():
    out = run_in_xvfb(X_PRELUDE + r'''
Routed.OnKeyDown = logger("OnKeyDown", ValueError("no keys"))

h = Routed()
W.SetEventHandler(h)
frames = Frames(lambda: (key(0x61, 1), key(0x61, 0)), last=60)
assert frames.Init()
try:
    W.Run()
    raise AssertionError("Run returned without the handler's error")
except ValueError as e:
    print(str(e))
print("frames %d" % frames.frames)

class Answers(quarvel.CEventHandler):
    def OnEvent(self, event):
        return None  # not a truth value for the window

answers = Answers()  # the window holds no reference: the script keeps it
W.SetEventHandler(answers)
frames.frames, frames.send = 0, lambda: move(5, 5)
try:
    W.Run()
except TypeError as e:
    print(str(e))
''')
    lines = out.splitlines()
    assert ("no keys PyDirector method error Error detected when calling 'CEventHandler.OnKeyDown' "
            "PyDirector method error Error detected when calling 'CEventHandler.OnEvent'") in lines
    assert "PyDirector type mismatch in output value of type 'bool'" in lines
