import os

import pytest

from testkit import WRAPPERS_DIR, generator


def load_table():
    """The module's declarative table, read by the generator's own parser."""
    return generator("table_reader").load(os.path.join(WRAPPERS_DIR, "quarvel.table"))


@pytest.fixture(scope="session")
def table():
    return load_table()
