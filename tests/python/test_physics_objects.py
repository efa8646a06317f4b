"""Physical objects driven from a script without a physics world: sizes,
masses, geometry codes, the velocity cache, handle cells, the agent and thing
kinds, and argument errors. Stepping bodies needs the world runner's start-up
and is checked under a display in test_world_runner_window.py."""

import ctypes
import gc

import pytest

import quarvel
import _quarvel as q

PHYSICAL = [quarvel.CPhysicsObject, quarvel.CPhysicsAgent, quarvel.CPhysicsThing]


def cell_value(proxy):
    """The handle a cell proxy holds: the proxy's pointer (after the object
    header) points to the cell, which holds the handle."""
    cell = ctypes.c_void_p.from_address(id(proxy) + object.__basicsize__).value
    return ctypes.c_void_p.from_address(cell).value


@pytest.mark.parametrize("cls", PHYSICAL, ids=[c.__name__ for c in PHYSICAL])
def test_initial_state(cls):
    o = cls()
    getters = ["GetSizeX", "GetSizeY", "GetSizeZ", "GetMass", "GetDensity",
               "GetLinearVelocityX", "GetLinearVelocityY", "GetLinearVelocityZ",
               "GetAngularVelocityX", "GetAngularVelocityY", "GetAngularVelocityZ",
               "GetLinearDragConstant", "GetAngularDragConstant"]
    assert [getattr(q, "CPhysicsObject_" + g)(o) for g in getters] == [0.0] * len(getters)


def test_sizes_masses_and_drag_are_stored():
    o = quarvel.CPhysicsObject()
    o.SetSize(1, 2.5, 3)
    o.SetMass(4)
    o.SetDensity(0.5)
    o.SetLinearDragConstant(0.25)
    o.SetAngularDragConstant(2)
    assert (o.GetSizeX(), o.GetSizeY(), o.GetSizeZ()) == (1.0, 2.5, 3.0)
    assert (o.GetMass(), o.GetDensity()) == (4.0, 0.5)
    assert (o.GetLinearDragConstant(), o.GetAngularDragConstant()) == (0.25, 2.0)


VELOCITIES = ["LinearVelocityX", "LinearVelocityY", "LinearVelocityZ",
              "AngularVelocityX", "AngularVelocityY", "AngularVelocityZ"]


def test_velocity_setters_write_only_their_own_cache_field():
    o = quarvel.CPhysicsAgent()
    for i, name in enumerate(VELOCITIES):
        getattr(o, "Set" + name)(2.5 + i)
        got = [getattr(o, "Get" + n)() for n in VELOCITIES]
        assert got == [2.5 + k if k <= i else 0.0 for k in range(6)], name


def test_forces_torques_and_impulses_without_a_body_do_nothing():
    o = quarvel.CPhysicsObject()
    o.SetLinearVelocityX(1.0)
    for name in ("ApplyForce", "ApplyTorque", "ApplyRelativeForce", "ApplyRelativeTorque",
                 "AddRelativeLinearImpulse", "AddRelativeAngularImpulse",
                 "AddAbsolutLinearImpulse", "AddAbsolutAngularImpulse"):
        getattr(o, name)(1, 2, 3)
    o.ApplyForce(1e12, 0, 0)  # beyond the force limit
    o.ProcessImpulses(0.01)
    o.ProcessImpulses(0)
    assert o.GetLinearVelocityX() == 1.0 and cell_value(o.GetBody()) is None


def test_handle_cells_before_init():
    o = quarvel.CPhysicsThing()
    geom, geom2, body = o.GetGeom(), o.GetGeom(), o.GetBody()
    assert type(geom).__name__ == "PyProxyObject"
    assert "dGeomID *" in repr(geom) and "dBodyID *" in repr(body)
    assert geom is not geom2 and geom != geom2  # two cells
    assert geom.own() is True and body.own() is True
    assert cell_value(geom) is None and cell_value(geom2) is None and cell_value(body) is None


def test_collected_handle_cell_is_freed_quietly(capsys):
    o = quarvel.CPhysicsObject()
    g = o.GetGeom()
    del g
    gc.collect()
    assert capsys.readouterr().out == ""


def test_geometry_codes():
    assert (q.cvar.CPhysicsObject_SPHERE_GEOMETRY, q.cvar.CPhysicsObject_BOX_GEOMETRY) == (0, 1)
    with pytest.raises(AttributeError, match="Variable CPhysicsObject_BOX_GEOMETRY is read-only."):
        q.cvar.CPhysicsObject_BOX_GEOMETRY = 0
    assert q.cvar.CPhysicsObject_BOX_GEOMETRY == 1
    o = quarvel.CPhysicsObject()
    for code in (0, 1, 7, 4294967295):  # unchecked: read by the next Init
        assert o.SetGeometry(code) is None
    with pytest.raises(OverflowError,
                       match="in method 'CPhysicsObject_SetGeometry', argument 2 of type 'unsigned int'"):
        o.SetGeometry(-1)
    with pytest.raises(TypeError,
                       match="in method 'CPhysicsObject_SetGeometry', argument 2 of type 'unsigned int'"):
        o.SetGeometry(2 ** 32)


def test_init_without_a_physics_world_fails_cleanly():
    o = quarvel.CPhysicsObject()
    o.SetSize(1, 1, 1)
    o.SetMass(1)
    assert o.Init() is False  # active: no scene, no space
    assert cell_value(o.GetGeom()) is None and quarvel.CWorld.GetObject(o.GetID()) is None
    o.Destroy()  # no shape or body to destroy


def test_agent_kind_names_and_dies_on_its_own():
    a = quarvel.CPhysicsAgent()
    assert type(a.GetQVAgent()) is quarvel.QVAgent and a.GetQVAgent().GetID() == a.GetID()
    a.Die()
    assert a.IsDead() is True
    assert q.QVAgentInterface_IsDead(a.GetQVAgent()) is False
    if hasattr(q, "QVAgent_GetName"):
        a.SetName("roller")
        assert q.QVAgent_GetName(a.GetQVAgent()) == "roller"
    a.Reproduce()  # natively nothing


def test_thing_kind():
    t = quarvel.CPhysicsThing()
    assert type(t.GetQVThing()) is quarvel.QVThing and t.GetQVThing().GetID() == t.GetID()
    assert q.CSimObject_GetQVObject(t).GetID() == t.GetID()


REFUSALS = [
    # (function, object, declared class of argument 1)
    (q.CPhysicsObject_GetSizeX, quarvel.CAgent, "CPhysicsObject"),
    (q.CPhysicsAgent_IsDead, quarvel.CPhysicsObject, "CPhysicsAgent"),
    (q.CPhysicsAgent_Die, quarvel.CAgent, "CPhysicsAgent"),
    (q.CPhysicsThing_GetQVThing, quarvel.CPhysicsAgent, "CPhysicsThing"),
    (q.CPhysicsThing_GetQVThing, quarvel.CThing, "CPhysicsThing"),
    (q.CPhysicsObject_GetMass, quarvel.CThing, "CPhysicsObject"),
]


@pytest.mark.parametrize("fn,cls,declared", REFUSALS,
                         ids=["%s-%s" % (r[0].__name__, r[1].__name__) for r in REFUSALS])
def test_object_argument_accepts_only_its_class_and_what_derives(fn, cls, declared):
    with pytest.raises(TypeError, match="in method '%s', argument 1 of type '%s \\*'"
                       % (fn.__name__, declared)):
        fn(cls())


def test_derived_physical_kinds_reach_the_physics_functions():
    for cls in (quarvel.CPhysicsAgent, quarvel.CPhysicsThing):
        o = cls()
        q.CPhysicsObject_SetSize(o, 3, 2, 1)
        assert q.CPhysicsObject_GetSizeX(o) == 3.0
        assert q.CSimObject_GetType(o) in (2, 5)


ARG_ERRORS = [
    ("CPhysicsObject_SetSize", (1, 2, "3"), TypeError, "argument 4 of type 'double'"),
    ("CPhysicsObject_SetMass", (None,), TypeError, "argument 2 of type 'double'"),
    ("CPhysicsObject_ProcessImpulses", ("0.1",), TypeError, "argument 2 of type 'double'"),
    ("CPhysicsObject_ApplyForce", (1, 2 ** 2000, 3), TypeError, "argument 3 of type 'double'"),
    ("CPhysicsAgent_SetName", (5,), TypeError,
     "in method 'CPhysicsAgent_SetName', argument 2 of type 'std::string'"),
    ("CPhysicsAgent_SetPos", (1, 2), TypeError, "CPhysicsAgent_SetPos"),
]


@pytest.mark.parametrize("fn,args,exc,text", ARG_ERRORS, ids=[e[0] for e in ARG_ERRORS])
def test_argument_errors(fn, args, exc, text):
    a = quarvel.CPhysicsAgent()
    with pytest.raises(exc, match=text):
        getattr(q, fn)(a, *args)
