"""Connections that join the same cells, linked to one component by the
script: deleting one leaves exactly that one's listing. In a child: the
freed connection used to stay listed, to be read or to end the process."""

from testkit import printed_tuples, run_ok

CHILD = r'''
import quarvel
import _quarvel as q

def weights(c):
    return tuple(round(k.GetWeight(), 2) for k in [c.GetConnectionByTarget(1, 0)] if k is not None)

c = quarvel.QVNLComponentMax()
first, second, third = quarvel.QVNLConnection(), quarvel.QVNLConnection(), quarvel.QVNLConnection()
for k, weight in ((first, 0.5), (second, 0.25), (third, 0.75)):
    k.Init(0, 0, 1, 0, weight, 0)  # all from cell (0, 0) to cell (1, 0)
    c.AddConnection(k)
c.AddConnection(second)  # and one linked twice
q.delete_QVNLConnection(second)
print(weights(c))
q.delete_QVNLConnection(first)
print(weights(c))
q.delete_QVNLConnection(third)
print(weights(c))
'''


def test_deleting_one_of_two_connections_between_the_same_cells_unlinks_that_one():
    assert printed_tuples(run_ok(CHILD)) == [(0.5,), (0.75,), ()]
