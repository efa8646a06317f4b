"""The Nodeloom brain driven from a script: the component interface, connections,
grids and brains, built, printed, copied, crossed, mutated and compared through
the module's functions."""

import struct

import pytest

import quarvel
import _quarvel as q

NEXT_FLOAT_ABOVE_1 = struct.unpack("<f", struct.pack("<I", 0x3F800001))[0]


def printed(capsys, obj):
    capsys.readouterr()
    obj.PrintGrid() if isinstance(obj, quarvel.QVNLGrid) else obj.Print()
    return capsys.readouterr().out


def count_line(text):
    head = text.split("\n")[1]
    assert head.startswith("Number of connections: ")
    return int(head.split(": ")[1])


def links(grid):
    """{(x0, y0, x1, y1): (weight, group)} of the connections that components carry."""
    out = {}
    w, h = grid.GetWidth(), grid.GetHeight()
    for x0 in range(w):
        for y0 in range(h):
            c = grid.GetComponent(x0, y0)
            if c is None:
                continue
            for x1 in range(w):
                for y1 in range(h):
                    k = c.GetConnectionByTarget(x1, y1)
                    if k is not None:
                        out[(x0, y0, x1, y1)] = (k.GetWeight(), k.GetGroup())
    return out


@pytest.fixture
def grids():
    """Grids made by QVNLGrid_Create belong to no proxy: destroyed at the end."""
    made = []

    def make(alpha=2, beta=2, height=2, fill=True):
        g = quarvel.QVNLGrid.Create()
        g.GenerateEmpty(alpha, beta, height)
        if fill:
            for x in range(alpha + beta):
                for y in range(height):
                    assert g.AddComponent(quarvel.QVNLComponentThreshold.Create(), x, y)
        made.append(g)
        return g

    yield make
    for g in made:
        q.delete_QVNLGrid(g)


# ---- the component interface ----------------------------------------------------

def test_plain_component_answers_with_the_interface_defaults():
    c = quarvel.INLComponent()
    assert c.this.own() is True
    assert c.Compute() is None
    assert c.Clone(7) is None
    assert c.HumanReadable() == "no name"
    c.InitComponent(True)
    assert (c.HasParameter(), c.GetParameterValue(), c.GetInput(), c.GetOutput()) == (True, -1, 0.0, 0.0)
    assert c.GetComponentType() == q.cvar.INLComponent_VANILLA == 0
    c.AddInput(0.25, False)
    c.AddInput(0.25, True)
    assert c.GetInput() == 0.5
    c.AddRecursiveInput(1.5)
    assert c.GetInput() == 0.5  # waits for ProcessRescursiveInputs
    c.ProcessRescursiveInputs()
    c.ProcessRescursiveInputs()  # processed once
    assert c.GetInput() == 2.0
    c.Reset(False)
    assert (c.GetInput(), c.GetOutput()) == (0.0, 0.0)
    c.SetParameterValue(9)
    assert c.GetParameterValue() == 9
    c.SetX(4)
    c.SetY(4294967295)
    assert (c.GetX(), c.GetY()) == (4, 4294967295)


def test_component_connections_are_listed_not_owned():
    c = quarvel.INLComponent()
    k = quarvel.QVNLConnection.Create()
    assert isinstance(k, quarvel.QVNLConnection) and k.this.own() is True
    k.Init(0, 0, 2, 1, 0.5, 3)
    assert c.GetConnectionByTarget(2, 1) is None
    c.AddConnection(k)
    c.AddConnection(k)  # listed twice
    found = c.GetConnectionByTarget(2, 1)
    assert isinstance(found, quarvel.QVNLConnection) and found.this.own() is False
    assert found.this == k.this
    assert c.GetConnectionByTarget(1, 2) is None
    c.RemoveConnection(k)
    assert c.GetConnectionByTarget(2, 1) is not None  # one of the two is left
    # Removal goes by the four coordinates, not by identity.
    other = quarvel.QVNLConnection()
    other.Init(0, 0, 2, 1, -1.0, 0)
    c.RemoveConnection(other)
    assert c.GetConnectionByTarget(2, 1) is None
    view = c.GetConnectionList()
    assert type(view).__name__ == "PyProxyObject" and view.own() is False
    assert "list<quarvel::QVNLConnection * > *" in repr(view)
    q.delete_QVNLConnection(k)


def test_connection_fields_are_stored_unchecked():
    k = quarvel.QVNLConnection()
    assert k.this.own() is True
    assert (k.GetXOrig(), k.GetYOrig(), k.GetXDest(), k.GetYDest(), k.GetWeight(), k.GetGroup()) == (0, 0, 0, 0, 0.0, 0)
    k.Init(1, 2, 3, 4, -0.5, 6)
    assert (k.GetXOrig(), k.GetYOrig(), k.GetXDest(), k.GetYDest(), k.GetWeight(), k.GetGroup()) == (1, 2, 3, 4, -0.5, 6)
    k.SetWeight(5.0)
    k.SetGroup(4294967295)
    assert (k.GetWeight(), k.GetGroup()) == (5.0, 4294967295)


REFUSED_ARGUMENTS = [
    (lambda: q.INLComponent_SetX(q.new_INLComponent(None), -1), OverflowError,
     "in method 'INLComponent_SetX', argument 2 of type 'unsigned int'"),
    (lambda: q.INLComponent_AddInput(q.new_INLComponent(None), 1e39, False), OverflowError,
     "in method 'INLComponent_AddInput', argument 2 of type 'float'"),
    (lambda: q.INLComponent_Reset(q.new_INLComponent(None), 0.5), TypeError,
     "in method 'INLComponent_Reset', argument 2 of type 'bool'"),
    (lambda: q.INLComponent_GetX(q.new_QVNLGrid(None)), TypeError,
     "in method 'INLComponent_GetX', argument 1 of type 'quarvel::INLComponent *'"),
    (lambda: q.INLComponent_AddConnection(q.new_INLComponent(None), q.new_QVNLGrid(None)), TypeError,
     "in method 'INLComponent_AddConnection', argument 2 of type 'quarvel::QVNLConnection *'"),
    (lambda: q.QVNLConnection_Init(q.new_QVNLConnection(None), 0, 0, 0, 0, 1e39, 0), OverflowError,
     "in method 'QVNLConnection_Init', argument 6 of type 'float'"),
    (lambda: q.QVNLConnection_Init(q.new_QVNLConnection(None), 0, 0, 0, 0, 0.5, -1), OverflowError,
     "in method 'QVNLConnection_Init', argument 7 of type 'unsigned int'"),
    (lambda: q.QVNLGrid_GenerateEmpty(q.new_QVNLGrid(None), 1, 1.0, 1), TypeError,
     "in method 'QVNLGrid_GenerateEmpty', argument 3 of type 'unsigned int'"),
    (lambda: q.QVNLGrid_GroupCrossover(q.new_QVNLGrid(None), q.new_QVNLGrid(None), 1.5), TypeError,
     "in method 'QVNLGrid_GroupCrossover', argument 3 of type 'int'"),
    (lambda: q.QVNLGrid_Compute(q.new_QVNLGrid(None), q.new_QVNLGrid(None)), TypeError,
     "in method 'QVNLGrid_Compute', argument 2 of type 'quarvel::QVAgentInterface *'"),
    (lambda: q.QVNLGrid_SetRegisteredComponents(q.new_QVNLGrid(None), q.new_QVNLGrid(None)), TypeError,
     "in method 'QVNLGrid_SetRegisteredComponents', argument 2 of type 'list<quarvel::INLComponent * > *'"),
    (lambda: q.QVNLGrid_GetDistance(q.new_QVNLGrid(None), q.new_QVNodeloom(None)), TypeError,
     "in method 'QVNLGrid_GetDistance', argument 2 of type 'quarvel::QVNLGrid *'"),
    (lambda: q.QVNodeloom_Create(-1), OverflowError,
     "in method 'QVNodeloom_Create', argument 1 of type 'unsigned int'"),
    (lambda: q.QVNodeloom_Cast(q.new_QVNLGrid(None)), TypeError,
     "in method 'QVNodeloom_Cast', argument 1 of type 'quarvel::QVBrain *'"),
    (lambda: q.QVNodeloom_SetGrid(q.new_QVNodeloom(None), q.new_QVNodeloom(None)), TypeError,
     "in method 'QVNodeloom_SetGrid', argument 2 of type 'quarvel::QVNLGrid *'"),
    (lambda: q.QVNodeloom_GetDistance(q.new_QVNodeloom(None), q.new_QVNLGrid(None)), TypeError,
     "in method 'QVNodeloom_GetDistance', argument 2 of type 'quarvel::QVNodeloom *'"),
    (lambda: q.QVNodeloom_Clone(q.new_QVNodeloom(None), "7"), TypeError,
     "in method 'QVNodeloom_Clone', argument 2 of type 'int'"),
    # Where the operation needs an object, None is refused before anything runs.
    (lambda: q.QVNLGrid_AddComponent(q.new_QVNLGrid(None), None, 0, 0), ValueError,
     "invalid null reference in method 'QVNLGrid_AddComponent', argument 2 of type 'quarvel::INLComponent *'"),
    (lambda: q.QVNodeloom_RegisterComponent(q.new_QVNodeloom(None), None), ValueError,
     "invalid null reference in method 'QVNodeloom_RegisterComponent', argument 2 of type 'quarvel::INLComponent *'"),
    (lambda: q.QVNLGrid_GetWidth(None), ValueError,
     "invalid null reference in method 'QVNLGrid_GetWidth', argument 1 of type 'quarvel::QVNLGrid *'"),
]


@pytest.mark.parametrize("call,exc,text", REFUSED_ARGUMENTS, ids=[r[2].split("'")[1] for r in REFUSED_ARGUMENTS])
def test_refused_arguments(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == text


def test_component_types_are_read_only_constants():
    assert [getattr(q.cvar, "INLComponent_" + n) for n in
            ("VANILLA", "AGREGATOR", "INTERNALPERCEPTION", "EXTERNALPERCEPTION", "ACTION")] == [0, 1, 2, 3, 4]
    with pytest.raises(AttributeError) as info:
        q.cvar.INLComponent_ACTION = 5
    assert str(info.value) == "Variable INLComponent_ACTION is read-only."


# ---- grids ----------------------------------------------------------------------

@pytest.mark.parametrize("alpha,beta,height,maximum", [
    (3, 2, 2, 44), (1, 2, 3, 36), (2, 1, 1, 3), (1, 1, 1, 1), (0, 0, 0, 0),
])
def test_layout_and_connection_space(grids, alpha, beta, height, maximum):
    g = grids(alpha, beta, height, fill=False)
    assert (g.GetWidth(), g.GetHeight(), g.GetMaxConnections()) == (alpha + beta, height, maximum)


def test_new_grid_defaults_and_settings():
    g = quarvel.QVNLGrid()
    assert (g.GetWidth(), g.GetHeight(), g.GetMaxConnections()) == (0, 0, 0)
    assert (g.IsRecursive(), g.GetNumberOfGroups()) == (True, 1)
    g.SetRecursive(False)
    g.SetNumberOfGroups(0)  # unchecked
    assert (g.IsRecursive(), g.GetNumberOfGroups()) == (False, 0)
    assert g.GetComponent(0, 0) is None  # no cells yet
    assert g.AddComponent(quarvel.QVNLComponentNot.Create(), 0, 0) is False


def test_components_placed_in_cells(grids):
    g = grids(1, 2, 2, fill=False)
    assert g.GetComponent(2, 1) is None
    c = quarvel.QVNLComponentMul()
    c.this.disown()  # the grid destroys it
    assert g.AddComponent(c, 2, 1) is True
    got = g.GetComponent(2, 1)
    assert isinstance(got, quarvel.INLComponent) and not isinstance(got, quarvel.QVNLComponentMul)
    assert got.this == c.this and got.this.own() is False
    assert (c.GetX(), c.GetY(), got.HumanReadable()) == (2, 1, "MUL")
    # Outside the grid: refused, nothing taken over.
    outside = quarvel.QVNLComponentNot()
    assert g.AddComponent(outside, 3, 0) is False
    assert g.AddComponent(outside, 0, 2) is False
    assert outside.this.own() is True
    assert g.GetComponent(3, 0) is None and g.GetComponent(0, 7) is None
    # The cell's own component again is kept; another one replaces it.
    assert g.AddComponent(got, 2, 1) is True and g.GetComponent(2, 1).HumanReadable() == "MUL"
    assert g.AddComponent(quarvel.QVNLComponentMax.Create(), 2, 1) is True
    assert g.GetComponent(2, 1).HumanReadable() == "MAX"


CONNECTIONS = [  # grid: alpha columns 0, 1; beta columns 2, 3; two rows
    ((0, 0, 0, 1, 0.5, 0), False),   # alpha: same column
    ((1, 0, 0, 0, 0.5, 0), False),   # alpha: to the left
    ((0, 0, 1, 0, 0.5, 0), True),    # alpha to alpha, rightwards
    ((1, 1, 3, 0, 0.5, 0), True),    # alpha to beta
    ((2, 0, 2, 1, 0.5, 0), True),    # beta: same column
    ((3, 0, 2, 0, 0.5, 0), True),    # beta: to the left
    ((2, 0, 1, 0, 0.5, 0), False),   # beta to alpha
    ((0, 0, 4, 0, 0.5, 0), False),   # outside the width
    ((0, 2, 1, 0, 0.5, 0), False),   # outside the height
    ((0, 0, 1, 1, -1.0, 0), True),
    ((0, 0, 1, 1, 1.0, 0), True),
    ((0, 0, 1, 1, NEXT_FLOAT_ABOVE_1, 0), False),
    ((0, 0, 1, 1, 1.5, 0), False),
    ((0, 0, 1, 1, float("nan"), 0), False),
    ((0, 0, 1, 1, 0.5, 4000000000), True),  # groups are checked only when drawn
]


@pytest.mark.parametrize("args,accepted", CONNECTIONS)
def test_connection_rule(grids, capsys, args, accepted):
    g = grids()
    assert g.AddConnection(*args) is accepted
    assert count_line(printed(capsys, g)) == (1 if accepted else 0)
    if accepted:
        assert links(g) == {args[:4]: (pytest.approx(args[4]), args[5])}


def test_same_positions_update_weight_and_group(grids, capsys):
    g = grids()
    assert g.AddConnection(0, 0, 1, 0, 0.5, 0)
    assert g.AddConnection(0, 0, 3, 1, 0.25, 0)
    assert g.AddConnection(0, 0, 1, 0, -0.75, 2)
    assert count_line(printed(capsys, g)) == 2
    assert links(g) == {(0, 0, 1, 0): (-0.75, 2), (0, 0, 3, 1): (0.25, 0)}


def test_connection_from_an_empty_cell_is_counted_but_linked_to_nothing(grids, capsys):
    g = grids(fill=False)
    assert g.AddConnection(0, 0, 1, 0, 0.5, 0)
    c = quarvel.QVNLComponentThreshold.Create()
    g.AddComponent(c, 0, 0)
    assert count_line(printed(capsys, g)) == 1
    assert c.GetConnectionByTarget(1, 0) is None


def test_printed_grid(grids, capsys):
    assert printed(capsys, grids(1, 1, 1, fill=False)) == "\nNumber of connections: 0\nNULL(0, 0); NULL(1, 0); \n"
    g = grids(2, 1, 2, fill=False)
    t = quarvel.QVNLComponentThreshold.Create()
    g.AddComponent(t, 1, 0)
    g.AddComponent(quarvel.QVNLComponentMax.Create(), 0, 1)
    g.AddComponent(quarvel.QVNLComponentNot.Create(), 2, 0)
    g.AddConnection(0, 1, 1, 0, 0.5, 0)
    t.AddInput(0.5, False)
    assert g.GetComponent(2, 0).Compute() is None  # the kind's own Compute: NOT of 0 is 1
    assert printed(capsys, g) == (
        "\nNumber of connections: 1\n"
        "NULL(0, 0); THRESHOLD(1, 0) 0.500000/0.000000; NOT(2, 0) 0.000000/1.000000; \n"
        "MAX(0, 1) 0.000000/0.000000; NULL(1, 1); NULL(2, 1); \n")


def test_action_list_is_an_owned_copy(capsys):
    g = quarvel.QVNLGrid()
    actions = g.GetActionList()
    assert type(actions).__name__ == "PyProxyObject" and actions.own() is True
    assert actions != g.GetActionList()  # a new list each time
    capsys.readouterr()
    del actions
    assert capsys.readouterr().out == ""  # freed with its proxy


def test_compute_without_agent_interface_is_refused():
    g = quarvel.QVNLGrid()
    with pytest.raises(ValueError, match="argument 2 of type 'quarvel::QVAgentInterface \\*'"):
        g.Compute(None)


def test_random_generation_from_lent_prototypes(capsys):
    brain = quarvel.QVNodeloom()
    brain.RegisterComponent(quarvel.QVNLComponentThreshold.Create())
    protos = brain.GetRegisteredComponentsList()
    g = quarvel.QVNLGrid()
    g.GenerateRandom(7, 0, 0, 1, 1, 2)  # no prototype list: nothing happens
    assert g.GetWidth() == 0
    g.SetRegisteredComponents(protos)
    g.GenerateRandom(7, 0, 0, 1, 1, 2)
    # Alpha 2, beta 3: no perception or action prototypes, so columns 0, 2
    # and 4 stay empty; the others hold threshold copies; no connections.
    assert printed(capsys, g) == (
        "\nNumber of connections: 0\n"
        "NULL(0, 0); THRESHOLD(1, 0) 0.000000/0.000000; NULL(2, 0); THRESHOLD(3, 0) 0.000000/0.000000; NULL(4, 0); \n"
        "NULL(0, 1); THRESHOLD(1, 1) 0.000000/0.000000; NULL(2, 1); THRESHOLD(3, 1) 0.000000/0.000000; NULL(4, 1); \n")
    g.SetRegisteredComponents(None)
    g.GenerateRandom(7, 3, 3, 1, 1, 2)
    assert g.GetWidth() == 5 and count_line(printed(capsys, g)) == 0  # nothing happened
    g.SetRegisteredComponents(protos)
    g.GenerateRandom(7, 3, 3, 1, 1, 2)
    assert 1 <= count_line(printed(capsys, g)) <= 3
    capsys.readouterr()
    del protos  # the grid keeps it while it points at it
    g.GenerateRandom(7, 0, 0, 1, 1, 2)
    assert "THRESHOLD(1, 0)" in printed(capsys, g)
    del g
    assert capsys.readouterr().out == ""  # then freed, not leaked


def test_random_connections_keep_the_rules(grids):
    g = grids(1, 2, 3)  # no alpha space: every random connection is between beta columns
    for _ in range(40):
        g.AddRandomConnection()
    found = links(g)
    assert found
    for (x0, _, x1, _), (w, group) in found.items():
        assert x0 in (1, 2) and x1 in (1, 2)
        assert -1.0 <= w <= 1.0 and group == 0


# ---- copies, crossover, mutation and distance of grids ---------------------------

def test_distance(grids):
    a, b = grids(), grids()
    assert a.GetDistance(a) == 0.0 and a.GetDistance(b) == 0.0
    a.AddConnection(0, 0, 1, 0, 0.5, 0)
    b.AddConnection(0, 0, 1, 0, -0.25, 0)
    assert a.GetDistance(b) == b.GetDistance(a) == 0.75
    b.AddConnection(2, 1, 3, 0, -0.125, 0)
    assert a.GetDistance(b) == 0.875
    assert a.GetDistance(a) == 0.0


def test_clone_copies_components_and_connections(grids, capsys):
    a = grids(1, 2, 2)
    a.SetRecursive(False)
    a.SetNumberOfGroups(3)
    a.AddConnection(0, 0, 2, 1, 0.5, 2)
    a.AddConnection(2, 1, 1, 0, -0.25, 1)
    c = a.Clone(9)
    assert isinstance(c, quarvel.QVNLGrid) and c.this.own() is True  # made: the script's
    assert c.this != a.this
    assert (c.GetWidth(), c.GetHeight(), c.IsRecursive(), c.GetNumberOfGroups()) == (3, 2, False, 3)
    assert links(c) == links(a) and c.GetDistance(a) == 0.0
    assert printed(capsys, c) == printed(capsys, a)
    q.delete_QVNLGrid(c)


@pytest.mark.parametrize("groups", [1, 2])
def test_group_crossover_takes_whole_groups(grids, groups):
    a, b = grids(), grids()
    a.SetNumberOfGroups(groups)
    a.AddConnection(0, 0, 1, 0, 0.5, 0)
    b.AddConnection(0, 1, 1, 1, -0.25, 0)
    if groups == 2:
        a.AddConnection(2, 0, 3, 0, 0.75, 1)
        b.AddConnection(2, 1, 3, 1, -1.0, 1)
    seen = set()
    for _ in range(40):
        child = a.GroupCrossover(b, 5)
        assert child.this.own() is True
        found = links(child)
        for group in range(groups):
            mine = {k: v for k, v in links(a).items() if v[1] == group}
            theirs = {k: v for k, v in links(b).items() if v[1] == group}
            got = {k: v for k, v in found.items() if v[1] == group}
            assert got in (mine, theirs)
            seen.add((group, got == mine))
        q.delete_QVNLGrid(child)
    assert len(seen) == 2 * groups  # both parents gave each group at some point


def test_mutate_changes_connections_within_range(grids, capsys):
    g = grids(2, 2, 2)
    g.Mutate(0, 0)
    assert count_line(printed(capsys, g)) == 0
    before = g.Clone(0)
    for _ in range(100):
        g.Mutate(0, 1)
        g.Mutate1(0, 1)
    assert g.GetDistance(before) > 0.0
    for w, group in links(g).values():
        assert -1.0 <= w <= 1.0 and group == 0
    q.delete_QVNLGrid(before)


# ---- the brain -------------------------------------------------------------------

def test_brain_factories_and_cast():
    b = quarvel.QVNodeloom.Create(42)
    assert isinstance(b, quarvel.QVNodeloom) and b.this.own() is True
    assert b.GetGrid() is None and b.GetNumberOfConnections() == 0
    assert quarvel.QVNodeloom.Cast(None) is None
    plain = quarvel.QVNodeloom()
    assert plain.this.own() is True
    q.delete_QVNodeloom(b)


def test_registered_prototype_lists_are_copies():
    b = quarvel.QVNodeloom()
    b.RegisterComponent(quarvel.QVNLComponentMax.Create())
    first, second = b.GetRegisteredComponentsList(), b.GetRegisteredComponentsList()
    assert first.own() and second.own() and first != second
    b.RegisterComponent(quarvel.QVNLComponentNot.Create())
    third = b.GetRegisteredComponentsList()
    # Column 2 is a middle beta column, which only a vanilla component fills:
    # the negation component, registered after the first two lists were taken.
    for lst, expected in ((first, None), (second, None), (third, "NOT")):
        g = quarvel.QVNLGrid()
        g.SetRegisteredComponents(lst)
        g.GenerateRandom(0, 0, 0, 0, 1, 1)
        got = g.GetComponent(2, 0)
        assert (got and got.HumanReadable()) == expected


def test_brain_holds_its_grid(capsys):
    b = quarvel.QVNodeloom()
    g = quarvel.QVNLGrid()
    g.this.disown()  # the brain destroys it
    b.SetGrid(g)
    assert b.GetGrid().this == g.this and isinstance(b.GetGrid(), quarvel.QVNLGrid)
    g.GenerateEmpty(1, 1, 1)
    g.AddComponent(quarvel.QVNLComponentNot.Create(), 0, 0)
    g.AddComponent(quarvel.QVNLComponentNot.Create(), 1, 0)
    g.AddConnection(0, 0, 1, 0, 1.0, 0)
    assert b.GetNumberOfConnections() == 1
    assert printed(capsys, b) == printed(capsys, g)
    assert quarvel.QVNodeloom().Print() is None and capsys.readouterr().out == ""
    b.SetOwnerID(3)
    b.SetGrid(b.GetGrid())  # the same grid again is kept
    assert b.GetNumberOfConnections() == 1


def test_think_without_agent_gives_an_owned_list(capsys):
    b = quarvel.QVNodeloom()
    b.SetGrid(quarvel.QVNLGrid.Create())
    actions = b.Think()
    assert type(actions).__name__ == "PyProxyObject" and actions.own() is True
    capsys.readouterr()
    del actions
    assert capsys.readouterr().out == ""  # freed with its proxy


# ---- script subclasses of the brain, grid and connection --------------------------

def test_connection_subclass_comes_back_as_a_new_proxy():
    class Marked(quarvel.QVNLConnection):
        pass

    k = Marked()
    k.Init(0, 0, 1, 1, 0.5, 0)
    c = quarvel.INLComponent()
    c.AddConnection(k)
    got = c.GetConnectionByTarget(1, 1)
    assert type(got) is quarvel.QVNLConnection and got is not k
    assert got.this == k.this and got.this.own() is False
    c.RemoveConnection(k)


def test_brain_subclass_marked_calls_run_the_native_brain():
    class Scripted(quarvel.QVNodeloom):
        def Think(self):
            raise AssertionError("not reached by a marked call")

        def Clone(self, n_target_id):
            self.copy = Scripted()
            return self.copy

    b = Scripted()
    actions = q.QVNodeloom_Think(b)  # marked: the native think step (no grid: empty)
    assert actions.own() is True
    with pytest.raises(AssertionError, match="not reached"):
        q.QVNodeloom_Think(b.this)
    copy = q.QVNodeloom_Clone(b.this, 3)
    assert copy is b.copy  # the script's own object
    native = q.QVNodeloom_Clone(b, 3)
    assert type(native) is quarvel.QVBrain and native.this.own() is True
    assert type(quarvel.QVNodeloom.Cast(native)) is quarvel.QVNodeloom
    q.delete_QVBrain(native)
    g = quarvel.QVNLGrid()
    g.this.disown()
    b.SetGrid(g)
    assert b.GetGrid().this == g.this


# ---- the function table's Nodeloom groups ------------------------------------------

def family(cls, ops, interface_first=False):
    methods = ["%s_%s" % (cls, op) for op in ops.split()]
    head, tail = ["new_" + cls, "delete_" + cls], ["disown_" + cls, cls + "_register"]
    return methods + head + tail if interface_first else head + methods + tail


GROUPS = [
    family("INLComponent", "InitComponent Clone Reset AddInput AddRecursiveInput ProcessRescursiveInputs "
           "GetInput GetOutput Compute HasParameter SetX SetY GetX GetY HumanReadable GetComponentType "
           "AddConnection RemoveConnection GetConnectionList GetParameterValue SetParameterValue "
           "GetConnectionByTarget", interface_first=True),
    family("QVNLAction", "Clone CloneAction OnActivate OnDeactivate OnExecute SetClassification "
           "GetClassification HumanReadable CanExecute HasParameter SetParameter GetActivationValue "
           "SetActivationValue SetBaseName UpdateName SetPleasure GetPleasure"),
    family("QVNLComponentAction", "Create Clone Init Compute HumanReadable"),
    family("QVNLComponentMul", "Create Clone AddInput Reset Compute HumanReadable"),
    family("QVNLComponentNot", "Create Clone Compute HumanReadable"),
    family("QVNLComponentThreshold", "Create Clone Compute HumanReadable Reset AddInput SetSymmetrical "
           "SetDirectOutput SetAggregator SetThreshold"),
    family("QVNLComponentMax", "Create Clone Reset Compute HumanReadable"),
    family("QVNLComponentPerception", "Create Clone SetPerception SetParameterValue Compute HumanReadable"),
    family("QVNLConnection", "Create Init GetXOrig GetYOrig GetXDest GetYDest GetWeight SetWeight SetGroup "
           "GetGroup"),
    family("QVNLGrid", "Create Clone GenerateEmpty GenerateRandom GetWidth GetHeight AddComponent GetComponent "
           "AddConnection AddRandomConnection Compute GetActionList PrintGrid SetRegisteredComponents Mutate "
           "Mutate1 GroupCrossover GetMaxConnections SetRecursive IsRecursive SetNumberOfGroups "
           "GetNumberOfGroups GetConnectionList GetDistance"),
    family("QVNLPerception", "HumanReadable Eval IsOpUnary GetValue SetValue HasParameter UpdateName "
           "SetBaseName GetParameterValue SetParameterValue"),
    family("QVNLPerceptionWithParameter", "Update GetValue ClearValuesMap SetMapValue"),
    family("QVNodeloom", "Create Clone Cast Think RegisterComponent GetRegisteredComponentsList Mutate "
           "GroupCrossover Print SetOwnerID SetGrid GetGrid GetNumberOfConnections GetDistance"),
]


def test_function_table_holds_the_nodeloom_groups_in_order():
    names = [n for n, v in vars(q).items() if callable(v) and not n.startswith("__")]
    start = names.index("INLComponent_InitComponent")
    expected = [n for g in GROUPS for n in g]
    assert names[start:start + len(expected)] == expected
    assert [len(g) for g in GROUPS] == [26, 21, 9, 10, 8, 14, 9, 10, 14, 28, 14, 8, 18]
