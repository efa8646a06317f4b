"""An object a script builds with a library class itself is of that very
class, as native code sees it, so it takes the paths a natively built one
takes; a script's subclass builds the class's bridge."""

import pytest

import _quarvel_peer as peer
import quarvel

# Class and constructor arguments; every class whose plain form a script can build.
PLAIN = [
    ("QVObject", ()), ("QVAgent", ()), ("QVAgent", (987654,)), ("QVThing", ()),
    ("QVScheduleScriptable", (1.0,)), ("QVScheduleScriptable", (1.0, 2.0)),
    ("INLComponent", ()), ("QVNLComponentAction", ()), ("QVNLComponentMul", ()),
    ("QVNLComponentNot", ()), ("QVNLComponentThreshold", ()), ("QVNLComponentMax", ()),
    ("QVNLComponentPerception", ()), ("QVNLConnection", ()), ("QVNLGrid", ()), ("QVNodeloom", ()),
    ("CSimObject", ()), ("CAgent", ()), ("CThing", ()), ("CEventHandler", ()),
    ("CPhysicsObject", ()), ("CPhysicsAgent", ()), ("CPhysicsThing", ()),
]


def mangled(name):
    """The name a class of the library has in its type information."""
    if name.startswith("C"):
        return "%d%s" % (len(name), name)
    return "N7quarvel%d%sE" % (len(name), name)


@pytest.mark.parametrize("name,args", PLAIN)
def test_plain_object_is_the_class_itself(name, args):
    obj = getattr(quarvel, name)(*args)
    assert peer.peer_dynamic_type(obj) == mangled(name)


@pytest.mark.parametrize("name,args", PLAIN)
def test_subclass_object_is_the_bridge(name, args):
    sub = type("Script" + name, (getattr(quarvel, name),), {})
    obj = sub(*args)
    assert peer.peer_dynamic_type(obj) == "%dPyDirector_%s" % (len("PyDirector_" + name), name)
