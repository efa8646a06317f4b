import os
import sys

import pytest

WRAPPERS_DIR = os.environ.get(
    "QUARVEL_WRAPPERS_DIR",
    os.path.join(os.path.dirname(__file__), "..", "..", "vivarion", "wrappers"))


def load_table():
    """The module's declarative table, read by the generator's own parser."""
    sys.path.insert(0, WRAPPERS_DIR)
    try:
        import generate
    finally:
        sys.path.pop(0)
    t = generate.parse(os.path.join(WRAPPERS_DIR, "quarvel.table"))
    t.functions = [fn for c in t.classes for fn in c.functions]
    return t


@pytest.fixture(scope="session")
def table():
    return load_table()
