"""The documented classes of quarvel.py: signatures as the table declares
them, a description on every method, the hooks named in each class's help,
and methods that call their flat function directly behaving as the plain
Python call beside them."""

import inspect
import pydoc

import pytest

import quarvel
import _quarvel as q

CLASSES = [v for v in vars(quarvel).values() if inspect.isclass(v) and v.__module__ == "quarvel"]

SIGNATURES = [
    # (method, signature as inspect shows it)
    (quarvel.QVAgent.SetVisionRange, "(self, f_range: float, /) -> None"),
    (quarvel.QVAgent.GetName, "(self, /) -> str"),
    (quarvel.QVAgent.NextVisionListItem, "(self, /) -> int"),
    (quarvel.QVAgent.SetBrain, "(self, p_brain: quarvel.QVBrain | None, /) -> None"),
    (quarvel.QVAgent.AddAction, "(self, c_action: quarvel.QVAction, /) -> None"),
    (quarvel.QVWorld.RegisterAgent, "(self, p_agent: quarvel.QVAgent, /) -> None"),
    (quarvel.QVObject.GetRelativePosition, "(self, c_obj: quarvel.QVObject, /) -> quarvel.QVPoint"),
    (quarvel.QVObject.GetFeature, "(self, str_name: str, /) -> quarvel.QVFeature | None"),
    (quarvel.QVNLConnection.Init, "(self, x_orig: int, y_orig: int, x_dest: int, y_dest: int, f_weight: float, "
                                  "n_group: int, /) -> None"),
    (quarvel.INLComponent.GetConnectionList, "(self, /) -> 'list<quarvel::QVNLConnection * > &'"),
    (quarvel.CPhysicsObject.GetGeom, "(self, /) -> 'dGeomID'"),
    (quarvel.CWorld.NearCollisionCallback, "(p_data: object, n_o1: 'dGeomID', n_o2: 'dGeomID', /) -> None"),
    (quarvel.CWorld.Init, "() -> None"),
    (quarvel.QVWorld.GetInstance, "() -> quarvel.QVWorld | None"),
    (quarvel.QVPoint.__init__, "(self, x: float, y: float, z: float, /) -> None"),
    (quarvel.QVNLAction.__init__, "(self, /) -> None"),
    # Overloaded: the parameters every form shares, then the rest.
    (quarvel.QVPerception.Eval, "(self, n_op: int, /, *args) -> bool"),
    (quarvel.QVAction.Activate, "(self, /, *args) -> None"),
    (quarvel.QVAgent.__init__, "(self, /, *args) -> None"),
    (quarvel.CWorld.RemoveObject, "(*args) -> None"),
]


@pytest.mark.parametrize("method,expected", SIGNATURES, ids=[m.__qualname__ for m, _ in SIGNATURES])
def test_signature_shows_the_declared_names_and_types(method, expected):
    assert str(inspect.signature(method)) == expected


def test_bound_method_drops_the_object_from_its_signature():
    assert str(inspect.signature(quarvel.QVPoint(1, 2, 3).Set)) == "(x: float, y: float, z: float, /) -> None"


def test_every_single_form_method_is_named_as_its_row(table):
    checked = 0
    for c in table.classes:
        if not c.shown:
            continue
        for fn in c.functions:
            if fn.kind not in ("method", "static") or len(fn.candidates) > 1:
                continue
            cand = fn.candidates[0]
            names = [p.name for p in (cand.params if fn.kind == "static" else cand.params[1:])]
            first = [] if fn.kind == "static" else ["self"]
            shown = list(inspect.signature(getattr(getattr(quarvel, c.name), fn.op)).parameters)
            assert shown == first + names, fn.name
            checked += 1
    assert checked > 400


def documented(cls):
    """(name, documentation) of every method and property the class defines."""
    for name, attr in vars(cls).items():
        if isinstance(attr, property) or callable(getattr(attr, "__func__", attr)) and name != "__py_destroy__":
            yield name, getattr(cls, name).__doc__


def test_every_class_method_and_property_has_a_description():
    missing = [(c.__name__, name) for c in CLASSES for name, doc in documented(c) if not (doc or "").strip()]
    missing += [c.__name__ for c in CLASSES if not (c.__doc__ or "").strip()]
    assert missing == []
    assert sum(1 for c in CLASSES for _ in documented(c)) > 500


def help_text(cls):
    return pydoc.render_doc(cls, renderer=pydoc.plaintext)


def hooks_in_help(cls):
    text = " ".join(help_text(cls).replace("|", " ").split())
    return set(text.split("a subclass overrides them): ")[1].split(".")[0].split(", "))


HOOKS = [
    (quarvel.CAgent, {"SetPos", "SetRotation", "Init", "Reproduce", "Destroy", "OnDelete", "CreateGraphics",
                      "RemoveGraphics", "OnBeforeRender", "OnObjectUpdate"}),
    (quarvel.QVSchedule, {"Execute"}),
    (quarvel.CEventHandler, {"OnEvent", "OnKeyDown", "OnKeyUp", "OnLeftMouseDown", "OnRightMouseDown",
                             "OnMiddleMouseDown", "OnLeftMouseUp", "OnRightMouseUp", "OnMiddleMouseUp",
                             "OnMouseMove", "OnMouseWheel"}),
    (quarvel.QVNLComponentNot, {"Clone", "Reset", "AddInput", "AddRecursiveInput", "ProcessRescursiveInputs",
                                "Compute", "HumanReadable", "SetParameterValue"}),
]


@pytest.mark.parametrize("cls,hooks", HOOKS, ids=[c.__name__ for c, _ in HOOKS])
def test_help_of_a_class_names_its_hooks_own_and_inherited(cls, hooks):
    assert hooks_in_help(cls) == hooks


def test_help_marks_hooks_and_only_hooks():
    text = help_text(quarvel.QVAction)
    entry = {name: text.split("\n |  %s(" % name)[1].split("\n |  \n")[0] for name in
             ("OnExecute", "UpdateName", "Activate", "GetName")}
    assert "Hook without native implementation" in entry["OnExecute"]
    assert "Hook: native code calls it" in entry["UpdateName"]
    assert "Hook" not in entry["Activate"] and "Hook" not in entry["GetName"]
    assert "Hooks: none" in help_text(quarvel.QVObject)


def test_overloaded_method_lists_its_forms():
    doc = quarvel.CWorld.RemoveObject.__doc__
    assert "RemoveObject(p_object: CSimObject, /) -> None" in doc
    assert "RemoveObject(n_id: int, /) -> None" in doc


class Scent(quarvel.QVNLPerception):
    pass


def overload_cases():
    scent = Scent()
    scent.SetBaseName("scent")
    scent.UpdateName()
    return [
        # (call through the class, the flat function's answer)
        (lambda: scent.HumanReadable(), q.QVNLPerception_HumanReadable(scent)),
        (lambda: scent.HumanReadable(3), q.QVNLPerception_HumanReadable(scent, 3)),
        (lambda: scent.Eval(1), False),
        (lambda: scent.Eval(1, scent), False),
        (lambda: quarvel.QVAgent(7).GetID(), 7),
        (lambda: quarvel.QVAgent().GetID() >= 0, True),
    ]


def test_overloads_dispatch_as_the_flat_functions():
    for i, (call, expected) in enumerate(overload_cases()):
        assert call() == expected, i
    with pytest.raises(NotImplementedError, match="No matching function for overloaded 'new_QVAgent'"):
        quarvel.QVAgent("seven")
    with pytest.raises(NotImplementedError, match="No matching function for overloaded 'CWorld_RemoveObject'"):
        quarvel.CWorld.RemoveObject("seven")
    with pytest.raises(NotImplementedError, match="No matching function for overloaded 'QVNLPerception_Eval'"):
        Scent().Eval(1, 2)


class Reacher(quarvel.QVAgent):
    def IsReachable(self, n_object_id):
        return "from Python"


def both_paths():
    point = quarvel.QVPoint(1.0, 2.0, 3.0)
    agent = quarvel.QVAgent()
    reacher = Reacher(41)
    return [
        # (class, method name, object, arguments)
        (quarvel.QVPoint, "Set", point, (4, 5.5, 6.0)),
        (quarvel.QVPoint, "GetY", point, ()),
        (quarvel.QVPoint, "SetX", point, ("4",)),
        (quarvel.QVPoint, "SetX", point, (1e39,)),
        (quarvel.QVAgent, "SetName", agent, ("walker",)),
        (quarvel.QVAgent, "GetName", agent, ()),
        (quarvel.QVAgent, "AddAction", agent, (None,)),
        (quarvel.QVAgent, "IsReachable", reacher, (3,)),  # a marked call: the native answer
        (quarvel.QVObject, "GetX", point, ()),  # the wrong object
        (quarvel.QVObject, "GetRelativePosition", agent, (agent,)),
        (quarvel.QVAction, "Activate", agent, ()),
        (quarvel.CWorld, "GetObject", None, (123456,)),
        (quarvel.CWorld, "Double2String", None, (2.5,)),
    ]


def outcome(call):
    try:
        r = call()
    except Exception as e:  # the same error both ways
        return type(e), str(e)
    return ("point", r.GetX(), r.GetY(), r.GetZ()) if isinstance(r, quarvel.QVPoint) else r


@pytest.mark.parametrize("case", range(len(both_paths())))
def test_direct_method_agrees_with_its_plain_python_body(case):
    cls, name, obj, args = both_paths()[case]
    direct = getattr(cls, name)
    plain = inspect.unwrap(direct)
    first = () if obj is None else (obj,)
    assert direct is not plain
    assert outcome(lambda: direct(*first, *args)) == outcome(lambda: plain(*first, *args))


def test_methods_take_no_keywords():
    with pytest.raises(TypeError, match=r"QVPoint\.SetX\(\) takes no keyword arguments"):
        quarvel.QVPoint(1, 2, 3).SetX(x=1.0)


def test_property_of_a_data_member_is_described():
    assert quarvel.QVWorld.m_dPROFILEThink.__doc__ == "Seconds spent thinking in the last engine step."
