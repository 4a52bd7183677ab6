# Shared fixtures of the Python package's tests.  CTest sets the paths (see
# python/CMakeLists.txt); by hand:
#   PYTHONPATH=BUILD/python DXFILTER_TEST_DXCONV=BUILD/bin/dxconv \
#   DXFILTER_TEST_SAMPLES=samples DXFILTER_TEST_DXWRITE=tools/dxwrite.py \
#   /usr/bin/python3 -m pytest python/tests
import importlib.machinery
import os
import subprocess
import sys
import types

import pytest

# PDFs carry their creation date: a fixed one makes dxconv's and the
# package's output comparable byte for byte.
os.environ.setdefault("SOURCE_DATE_EPOCH", "567993600")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def _env_path(name, default):
    value = os.environ.get(name, default)
    if not value or not os.path.exists(value):
        pytest.skip("%s is not set (or does not exist)" % name)
    return value


@pytest.fixture(scope="session")
def dxconv():
    return _env_path("DXFILTER_TEST_DXCONV", "")


@pytest.fixture(scope="session")
def samples():
    folder = _env_path("DXFILTER_TEST_SAMPLES", os.path.join(ROOT, "samples"))
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".dx"))


@pytest.fixture(scope="session")
def dxgrep():
    build = os.environ.get("DXFILTER_TEST_BUILD_DIR", "")
    path = os.path.join(build, "bin", "dxgrep")
    if not os.access(path, os.X_OK):
        pytest.skip("dxgrep is not built")
    return path


@pytest.fixture(scope="session")
def dxwrite():
    path = _env_path("DXFILTER_TEST_DXWRITE", os.path.join(ROOT, "tools", "dxwrite.py"))
    loader = importlib.machinery.SourceFileLoader("dxwrite", path)
    module = types.ModuleType(loader.name)
    loader.exec_module(module)
    sys.modules["dxwrite"] = module  # so that worker processes find its functions
    return module


def run_dxconv(dxconv, *args):
    """dxconv's standard output, as bytes; fails the test when it fails."""
    r = subprocess.run([dxconv, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return r.stdout
