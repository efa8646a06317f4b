import os

import pytest

from testkit import WRAPPERS_DIR, generator


def load_table():
    """The module's declarative table, read by the generator's own parser."""
    generate = generator("generate")
    t = generate.parse(os.path.join(WRAPPERS_DIR, "quarvel.table"))
    t.functions = [fn for c in t.classes for fn in c.functions]
    return t


@pytest.fixture(scope="session")
def table():
    return load_table()
