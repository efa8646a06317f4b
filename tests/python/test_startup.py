"""Start-up: the function table, cvar, MAX_CONTACTS and the shared registry."""

import pydoc
import subprocess

import pytest

import _quarvel

# The function table's groups in order, as far as their classes are built.
EXPECTED_GROUPS = {
    "PyIterator": ["delete_PyIterator"] + ["PyIterator_" + n for n in (
        "value", "incr", "decr", "distance", "equal", "copy", "next", "previous", "advance",
        "__eq__", "__ne__", "__iadd__", "__isub__", "__add__", "__sub__", "register")],
    "QVSchedule": ["new_QVSchedule", "delete_QVSchedule"] + ["QVSchedule_" + n for n in (
        "GetName", "SetName", "GetStartTime", "GetRepeatTime", "IsRepeatable", "GetNextTime",
        "GetOwnedByLib", "Check", "ReSchedule", "Register", "Execute")] + [
        "disown_QVSchedule", "QVSchedule_register"],
    "QVPoint": ["new_QVPoint"] + ["QVPoint_" + n for n in (
        "SetX", "SetY", "SetZ", "Set", "GetX", "GetY", "GetZ")] + ["delete_QVPoint", "QVPoint_register"],
    "QVFeature": ["new_QVFeature", "delete_QVFeature", "QVFeature_SetName", "QVFeature_GetName",
                  "QVFeature_HumanReadable", "disown_QVFeature", "QVFeature_register"],
    "QVObject": ["new_QVObject", "delete_QVObject"] + ["QVObject_" + n for n in (
        "SetPosition", "GetPosition", "SetRotation", "GetRotation", "GetID", "SetType", "IsType",
        "GetX", "GetY", "GetZ", "GetXrot", "GetYrot", "GetZrot", "GetFeature", "GetFeatureNumber",
        "CreateFeatureNumber", "SetFeatureNumber", "GetFeatureBoolean", "CreateFeatureBoolean",
        "SetFeatureBoolean", "SetActive", "IsActive", "GetRelativePosition")] + [
        "disown_QVObject", "QVObject_register"],
    "QVAgentInterface": ["QVAgentInterface_" + n for n in (
        "GetVisionList", "GetReachList", "GetX", "GetY", "GetZ", "GetXrot", "GetYrot", "GetZrot",
        "GetReachableObjectByType", "GetFeatureNumber", "CreateFeatureNumber", "SetFeatureNumber",
        "GetID", "IsDead", "Die", "IsReachable", "GetTimeSinceLastThink", "RewindVisionList",
        "NextVisionListItem", "EndOfVisionList", "RewindReachList", "NextReachListItem",
        "EndOfReachList", "GetNearestReachable")] + [
        "new_QVAgentInterface", "delete_QVAgentInterface", "disown_QVAgentInterface",
        "QVAgentInterface_register"],
    "QVThing": ["new_QVThing", "delete_QVThing", "QVThing_Init", "disown_QVThing", "QVThing_register"],
    "QVWorld": ["new_QVWorld", "delete_QVWorld"] + ["QVWorld_" + n for n in (
        "GetInstance", "RegisterAgent", "RegisterThing", "RemoveThing", "RemoveAgent", "RemoveObject",
        "GetObject", "AddSchedule", "UpdateTime", "SetTimeMultiplier", "GetTime", "Scheduler",
        "ProcessAgents", "GetRandomValidLocation", "GetObjectMap", "NormalizeAngle",
        "SetThinkProbability", "SetRealTime", "GetRealTime", "SetComputacionalTimeDelta",
        "m_dPROFILEVision_set", "m_dPROFILEVision_get", "m_dPROFILEUpdatePerceptions_set",
        "m_dPROFILEUpdatePerceptions_get", "m_dPROFILEThink_set", "m_dPROFILEThink_get")] + [
        "disown_QVWorld", "QVWorld_register"],
    "QVOS": ["QVOS_GetTime", "QVOS_GetRandomSeed", "new_QVOS", "delete_QVOS", "QVOS_register"],
    "QVScheduleScriptable": ["new_QVScheduleScriptable", "delete_QVScheduleScriptable",
                             "QVScheduleScriptable_Execute", "disown_QVScheduleScriptable",
                             "QVScheduleScriptable_register"],
}

CLASS_ORDER = [
    "PyIterator", "QVSchedule", "QVPoint", "QVFeature", "QVObject", "QVAgentInterface", "QVAction",
    "QVPerception", "QVBrain", "QVAgent", "QVThing", "QVWorld", "QVOS", "QVScheduleScriptable",
    "INLComponent", "QVNLAction", "QVNLComponentAction", "QVNLComponentMul", "QVNLComponentNot",
    "QVNLComponentThreshold", "QVNLComponentMax", "QVNLComponentPerception", "QVNLConnection",
    "QVNLGrid", "QVNLPerception", "QVNLPerceptionWithParameter", "QVNodeloom", "CSimObject",
    "CAgent", "CThing", "CWorld", "CEventHandler", "CPhysicsObject", "CPhysicsAgent",
    "CPhysicsThing",
]
NO_BRIDGE = {"PyIterator", "QVPoint", "QVOS"}

CVAR = [
    ("QVPerception_nTYPEBOOLEAN", 0), ("QVPerception_nTYPENUMBER", 1),
    ("INLComponent_VANILLA", 0), ("INLComponent_AGREGATOR", 1),
    ("INLComponent_INTERNALPERCEPTION", 2), ("INLComponent_EXTERNALPERCEPTION", 3),
    ("INLComponent_ACTION", 4), ("CSimObject_TYPE_OBJECT", 0),
    ("CSimObject_TYPE_PHYSICSOBJECT", 1), ("CSimObject_TYPE_AGENT", 3),
    ("CSimObject_TYPE_PHYSICSAGENT", 2), ("CSimObject_TYPE_THING", 4),
    ("CSimObject_TYPE_PHYSICSTHING", 5), ("CPhysicsObject_SPHERE_GEOMETRY", 0),
    ("CPhysicsObject_BOX_GEOMETRY", 1),
]


def module_functions():
    return [n for n, v in vars(_quarvel).items() if callable(v) and not n.startswith("__")]


def group_of(name):
    for c in sorted(CLASS_ORDER, key=len, reverse=True):
        if name.startswith(("new_" + c, "delete_" + c, "disown_" + c)) and name.split("_", 1)[1] == c:
            return c
        if name.startswith(c + "_"):
            return c
    return None


def test_table_order_of_the_built_groups():
    names = module_functions()
    groups = [group_of(n) for n in names]
    assert None not in groups, [n for n, g in zip(names, groups) if g is None]
    # Groups are contiguous and in the table's class order.
    seen = [g for i, g in enumerate(groups) if i == 0 or groups[i - 1] != g]
    assert len(seen) == len(set(seen)), seen
    assert seen == [c for c in CLASS_ORDER if c in seen]
    for cls, expected in EXPECTED_GROUPS.items():
        assert [n for n in names if group_of(n) == cls] == expected, cls


@pytest.mark.parametrize("cls", CLASS_ORDER)
def test_every_class_has_its_family_functions(cls):
    f = set(module_functions())
    assert cls + "_register" in f
    assert "delete_" + cls in f
    assert ("new_" + cls in f) == (cls != "PyIterator")
    assert ("disown_" + cls in f) == (cls not in NO_BRIDGE)


# Entries per group and per family, as the table's form gives them.
GROUP_SIZES = [17, 15, 10, 7, 27, 28, 24, 17, 8, 53, 5, 30, 5, 5, 26, 21, 9, 10, 8, 14, 9, 10, 14,
               28, 14, 8, 18, 36, 12, 8, 51, 15, 42, 12, 8]


def test_table_has_624_entries_in_35_groups_of_the_listed_sizes():
    names = module_functions()
    assert len(names) == 624 == len(set(names))
    groups = [group_of(n) for n in names]
    assert [groups.count(c) for c in CLASS_ORDER] == GROUP_SIZES
    families = {
        "new": [n for n in names if n.startswith("new_")],
        "delete": [n for n in names if n.startswith("delete_")],
        "disown": [n for n in names if n.startswith("disown_")],
        "register": [n for n in names if n.endswith("_register")],
        "member": [n for n in names if n.startswith("QVWorld_m_dPROFILE")],
    }
    assert {k: len(v) for k, v in families.items()} == {
        "new": 34, "delete": 35, "disown": 32, "register": 35, "member": 6}
    assert len(names) - sum(len(v) for v in families.values()) == 482
    # Within a group: new_, delete_, the methods, disown_, _register, but
    # for the groups whose form differs.
    for cls in CLASS_ORDER:
        group = [n for n in names if group_of(n) == cls]
        assert group[-1] == cls + "_register", cls
        if cls not in NO_BRIDGE:
            assert group[-2] == "disown_" + cls, cls
        if cls in ("QVAgentInterface", "INLComponent"):
            assert group[-4:-2] == ["new_" + cls, "delete_" + cls], cls
        elif cls == "QVOS":
            assert group[2:4] == ["new_QVOS", "delete_QVOS"]
        elif cls == "QVPoint":
            assert group[0] == "new_QVPoint" and group[-2] == "delete_QVPoint"
        elif cls == "PyIterator":
            assert group[0] == "delete_PyIterator"
        else:
            assert group[:2] == ["new_" + cls, "delete_" + cls], cls


def test_functions_have_no_docstrings_and_refuse_keywords():
    for name in module_functions():
        assert getattr(_quarvel, name).__doc__ is None, name
    assert _quarvel.__doc__ is None
    with pytest.raises(TypeError, match="keyword"):
        _quarvel.QVOS_GetTime(x=1)
    with pytest.raises(TypeError, match="keyword"):
        _quarvel.new_QVPoint(1.0, 2.0, z=3.0)
    with pytest.raises(TypeError, match="CWorld_Init.*keyword"):
        _quarvel.CWorld_Init(window=1)  # refused before anything runs


def test_module_attributes_are_the_functions_cvar_and_max_contacts():
    own = {n for n in vars(_quarvel) if not n.startswith("__")}
    assert own - set(module_functions()) == {"cvar", "MAX_CONTACTS"}


def test_cvar_values_in_order_and_texts():
    for name, value in CVAR:
        got = getattr(_quarvel.cvar, name)
        assert type(got) is int and got == value, name
    assert repr(_quarvel.cvar) == "<Global variables>"
    assert str(_quarvel.cvar) == "(" + ", ".join(n for n, _ in reversed(CVAR)) + ")"


@pytest.mark.parametrize("name", [n for n, _ in CVAR])
def test_cvar_is_read_only(name):
    before = getattr(_quarvel.cvar, name)
    with pytest.raises(AttributeError) as e:
        setattr(_quarvel.cvar, name, before)
    assert str(e.value) == "Variable %s is read-only." % name
    with pytest.raises(AttributeError):
        delattr(_quarvel.cvar, name)
    assert getattr(_quarvel.cvar, name) == before


@pytest.mark.parametrize("name", ["INLComponent_AGGREGATOR", "MAX_CONTACTS", "x", "__x", "_x__"])
def test_cvar_unknown_names(name):
    with pytest.raises(NameError) as e:
        getattr(_quarvel.cvar, name)
    assert str(e.value) == "Unknown C global variable"
    with pytest.raises(NameError):
        setattr(_quarvel.cvar, name, 1)


def test_cvar_answers_python_protocol_lookups_as_any_object_does():
    cvar = _quarvel.cvar
    assert cvar.__class__ is type(cvar)
    assert not hasattr(cvar, "__wrapped__")
    with pytest.raises(AttributeError):
        cvar.__no_such_protocol__
    assert dir(cvar) == sorted(dir(type(cvar)) + [n for n, _ in CVAR])
    with pytest.raises(NameError):
        setattr(cvar, "__doc__", "x")


def test_help_shows_the_module():
    text = pydoc.render_doc(_quarvel, renderer=pydoc.plaintext)
    assert "cvar = <Global variables>" in text
    assert "new_QVAgent(...)" in text


def test_max_contacts_is_a_plain_int():
    assert type(_quarvel.MAX_CONTACTS) is int and _quarvel.MAX_CONTACTS == 10
    _quarvel.MAX_CONTACTS = 3
    assert _quarvel.MAX_CONTACTS == 3
    _quarvel.MAX_CONTACTS = 10


def test_registry_is_shared_with_a_second_module():
    import sys
    data = sys.modules["pyproxy_runtime_data2"]
    assert type(data.type_pointer).__name__ == "PyCapsule"
    import _quarvel_peer as peer
    # The peer's "_p_CSimObject" is this module's entry, so both accept
    # each other's proxies.
    assert peer.peer_entry_shared("_p_CSimObject")
    obj = _quarvel.new_CSimObject(None)
    assert peer.peer_address(obj) != 0
    made = peer.peer_make()
    assert made.this if hasattr(made, "this") else made
    with pytest.raises(TypeError, match="argument 1 of type 'CSimObject \\*'"):
        peer.peer_address(_quarvel.new_QVPoint(1.0, 2.0, 3.0))
    _quarvel.delete_CSimObject(obj)


def test_only_the_entry_point_is_exported():
    out = subprocess.run(["nm", "-D", "--defined-only", _quarvel.__file__],
                         capture_output=True, text=True, check=True).stdout
    symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
    assert symbols == ["PyInit__quarvel"]


def test_registry_holds_the_62_entries_sorted_by_mangled_name(table):
    import _quarvel_peer as peer
    ring = peer.peer_ring()
    assert len(ring) == 2  # the peer's own registry, then this module's
    names = ring[1]
    assert len(names) == 62 == len(set(names))
    assert set(names) == {e.mangled for e in table.entries}
    # Lookups bisect each registry: its entries must run in byte order.
    for registry in ring:
        keys = [n.encode() for n in registry]
        unsorted = [(a, b) for a, b in zip(keys, keys[1:]) if not a < b]
        assert not unsorted, "entries out of byte order: %r" % unsorted
    for name in names + ring[0]:
        assert peer.peer_lookup(name) == name, "lookup of %s through the ring" % name
    shown = {e.displays[0] for e in table.entries}
    for expected in ("list<int > *", "quarvel::QVAgent *", "CSimObject *", "double *", "wchar_t *",
                     "std::map<int,CSimObject *,std::less<int >,std::allocator<std::pair<int const,CSimObject * > > > *"):
        assert expected in shown
    by_key = {e.mangled: e for e in table.entries}
    assert by_key["_p_listTint_t"].displays[-1] == "quarvel::QVObjectIDList *"
    assert by_key["_p_double"].displays[-1] == "quarvel::QVTime *"


FIRST_NAMES = [
    "CAgent *", "CEventHandler *", "CPhysicsAgent *", "CPhysicsObject *", "CPhysicsThing *",
    "CSimObject *", "CThing *", "CWorld *"] + ["quarvel::%s *" % c for c in (
        "QVAction", "QVAgent", "QVAgentInterface", "QVBrain", "QVFeature", "QVNLAction",
        "QVNLComponentAction", "QVNLComponentMax", "QVNLComponentMul", "QVNLComponentNot",
        "QVNLComponentPerception", "QVNLComponentThreshold", "QVNLConnection", "QVNLGrid",
        "QVNLPerception", "QVNLPerceptionWithParameter", "QVNodeloom", "QVOS", "QVObject",
        "QVPerception", "QVPoint", "QVSchedule", "QVScheduleScriptable", "QVThing", "QVWorld",
        "INLComponent")] + [
    "char *", "dBodyID *", "dGeomID *", "dJointGroupID *", "dSpaceID *", "dWorldID *", "double *",
    "gui::IGUIFont *", "irr::IEventReceiver *", "irr::SEvent *", "list<quarvel::QVAction * > *",
    "list<quarvel::QVNLConnection * > *", "list<quarvel::QVSchedule * > *",
    "list<quarvel::INLComponent * > *", "list<int > *", "scene::IAnimatedMesh *",
    "scene::IAnimatedMeshSceneNode *", "scene::ISceneManager *", "std::invalid_argument *",
    "std::map<int,CSimObject *,std::less<int >,std::allocator<std::pair<int const,CSimObject * > > > *",
    "std::map<int,quarvel::QVObject * > *", "std::map<std::string,quarvel::QVFeature * > *",
    "std::vector<quarvel::QVAction * > *", "std::vector<quarvel::QVPerception * > *",
    "pyproxy::PyIterator *", "video::ITexture *", "video::IVideoDriver *", "wchar_t *"]

# Entries with further names: (mangled name, the name messages show).
SHOWN = {
    "double *": ("_p_double", "quarvel::QVTime *"),
    "list<quarvel::QVSchedule * > *": ("_p_listTquarvel__QVSchedule_p_t", "quarvel::QVScheduleList *"),
    "list<int > *": ("_p_listTint_t", "quarvel::QVObjectIDList *"),
    "std::map<int,CSimObject *,std::less<int >,std::allocator<std::pair<int const,CSimObject * > > > *": (
        "_p_std__mapTint_CSimObject_p_std__lessTint_t_std__allocatorTstd__pairTint_const_CSimObject_p_t_t_t",
        "CObjectList *"),
    "std::map<int,quarvel::QVObject * > *": (
        "_p_std__mapTint_quarvel__QVObject_p_std__lessTint_t_std__allocatorTstd__pairTint_const_quarvel__QVObject_p_t_t_t",
        "std::map<int,quarvel::QVObject *,std::less<int >,std::allocator<std::pair<int const,quarvel::QVObject * > > > *"),
    "std::map<std::string,quarvel::QVFeature * > *": (
        "_p_std__mapTstd__string_quarvel__QVFeature_p_std__lessTstd__string_t_std__allocatorTstd__pairTstd__string_const_quarvel__QVFeature_p_t_t_t",
        "std::map<std::string,quarvel::QVFeature *,std::less<std::string >,std::allocator<std::pair<std::string const,quarvel::QVFeature * > > > *"),
    "std::vector<quarvel::QVAction * > *": (
        "_p_std__vectorTquarvel__QVAction_p_std__allocatorTquarvel__QVAction_p_t_t",
        "std::vector<quarvel::QVAction *,std::allocator<quarvel::QVAction * > > *"),
    "std::vector<quarvel::QVPerception * > *": (
        "_p_std__vectorTquarvel__QVPerception_p_std__allocatorTquarvel__QVPerception_p_t_t",
        "std::vector<quarvel::QVPerception *,std::allocator<quarvel::QVPerception * > > *"),
}


def test_registry_entries_by_name(table):
    by_first = {e.displays[0]: e for e in table.entries}
    assert sorted(by_first) == sorted(FIRST_NAMES)
    for first, e in by_first.items():
        if first in SHOWN:
            assert (e.mangled, e.displays[-1]) == SHOWN[first], first
        else:
            assert len(e.displays) == 1, first
    assert by_first["quarvel::QVAgent *"].mangled == "_p_quarvel__QVAgent"
    assert by_first["list<quarvel::QVAction * > *"].mangled == "_p_listTquarvel__QVAction_p_t"
    assert by_first["char *"].mangled == "_p_char"


ACCEPTS = {
    "_p_CSimObject": {"CAgent", "CThing", "CPhysicsObject", "CPhysicsAgent", "CPhysicsThing"},
    "_p_CPhysicsObject": {"CPhysicsAgent", "CPhysicsThing"},
    "_p_irr__IEventReceiver": {"CEventHandler"},
    "_p_quarvel__QVObject": {"quarvel::QVThing", "quarvel::QVAgent"},
    "_p_quarvel__QVAgentInterface": {"quarvel::QVAgent"},
    "_p_quarvel__QVAction": {"quarvel::QVNLAction"},
    "_p_quarvel__QVPerception": {"quarvel::QVNLPerception", "quarvel::QVNLPerceptionWithParameter"},
    "_p_quarvel__QVNLPerception": {"quarvel::QVNLPerceptionWithParameter"},
    "_p_quarvel__QVBrain": {"quarvel::QVNodeloom"},
    "_p_quarvel__QVSchedule": {"quarvel::QVScheduleScriptable"},
    "_p_quarvel__INLComponent": {"quarvel::QVNLComponent" + k for k in
                                 ("Perception", "Mul", "Not", "Action", "Max", "Threshold")},
}


def test_conversion_lists(table):
    for e in table.entries:
        assert {cpp for _, cpp in e.accepts} == ACCEPTS.get(e.mangled, set()), e.mangled


def test_library_lines_go_to_sys_stdout_in_order_with_print(capsys):
    agent = _quarvel.new_QVAgent(None, 880)
    print("before")
    _quarvel.QVAgent_PrintVisionList(agent)
    print("after")
    assert capsys.readouterr().out == "before\nVision List: \nafter\n"
    _quarvel.delete_QVAgent(agent)
