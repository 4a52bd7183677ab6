"""Builds the dxfilter package for the interpreter that runs it: the
extension _dxfilter (pybind11, on the host library of host/ and writers/)
and, beside it, the filter module libdxfilter.so.1, which the extension
finds in its own folder.  pyproject.toml says how to run it.

The sources are those of the tree above this folder.  DOCX and ODT are built
when pkg-config finds libzip, PDF when it finds cairo and pango, SHA-256
hashes when it finds OpenSSL's libcrypto and the report reader when it
finds nlohmann-json, as in the CMake build.  DXFILTER_BUILD_JOBS sets how many files compile at once (all
the cores by default).

pybind11's helpers come from, in order: an importable pybind11, Debian's
python3-pybind11 (pure Python, usable from any interpreter), or the package
index (added to the build's requirements when neither is there).
"""

import glob
import importlib.machinery
import os
import re
import shutil
import subprocess
import sys
import types

from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
# The parts of the tree the package is built from, with the top
# CMakeLists.txt (the version): those of the repository above this folder,
# or, in a source distribution, the copy of them it carries in tree/.
TREE_PARTS = ("module", "host", "writers")
TREE_COPY = os.path.join(HERE, "tree")


def tree_root():
    above = os.path.dirname(HERE)
    if os.path.isfile(os.path.join(above, "CMakeLists.txt")) and \
            all(os.path.isdir(os.path.join(above, p)) for p in TREE_PARTS):
        return above
    return TREE_COPY


ROOT = tree_root()
DEBIAN_PYBIND11 = "/usr/lib/python3/dist-packages/pybind11"


def project_version():
    """The version of the project() line of the top CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(dxfilter VERSION ([0-9.]+)", f.read())
    if not m:
        sys.exit("setup.py: no project(dxfilter VERSION ...) line in %s/CMakeLists.txt" % ROOT)
    return m.group(1)


def find_pybind11():
    """Makes pybind11 importable; False when no copy is on this machine."""
    try:
        import pybind11.setup_helpers  # noqa: F401
        return True
    except ImportError:
        pass
    init = os.path.join(DEBIAN_PYBIND11, "__init__.py")
    if not os.path.isfile(os.path.join(DEBIAN_PYBIND11, "setup_helpers.py")):
        return False
    # That package alone, not the rest of Debian's dist-packages, which
    # holds modules built for Debian's interpreter.
    loader = importlib.machinery.SourceFileLoader("pybind11", init)
    module = types.ModuleType("pybind11")
    module.__file__ = init
    module.__path__ = [DEBIAN_PYBIND11]  # a package: its submodules are found there
    module.__package__ = "pybind11"
    module.__loader__ = loader
    sys.modules["pybind11"] = module
    loader.exec_module(module)
    return True


def pkg_config(*modules):
    """(cflags, libs) of pkg-config modules, or None when one is missing."""
    tool = shutil.which("pkg-config")
    if not tool:
        return None
    try:
        cflags = subprocess.run([tool, "--cflags", *modules], check=True, capture_output=True,
                                text=True).stdout.split()
        libs = subprocess.run([tool, "--libs", *modules], check=True, capture_output=True,
                              text=True).stdout.split()
    except subprocess.CalledProcessError:
        return None
    return cflags, libs


def sources(pattern, below=ROOT):
    # Relative to this folder, as setuptools wants them.
    return sorted(os.path.relpath(p, HERE) for p in glob.glob(os.path.join(below, pattern)))


def extensions():
    from pybind11.setup_helpers import Pybind11Extension
    from setuptools import Extension

    # The filter module, as CMake builds it: only the interface's names
    # exported, no exceptions, no RTTI, every symbol resolved.
    module = Extension(
        "dxfilter.libdxfilter",
        sources=sources("module/*/*.cpp"),
        include_dirs=[os.path.join(ROOT, "module", "include"), os.path.join(ROOT, "module")],
        extra_compile_args=["-std=c++20", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
                            "-fno-exceptions", "-fno-rtti"],
        extra_link_args=["-Wl,--no-undefined", "-Wl,-soname,libdxfilter.so.1"],
        language="c++")

    writers = sources("writers/*.cpp")
    define = [("DXFILTER_VERSION", '"%s"' % project_version()), ("DXFILTER_PY_LIBDIRS", '""')]
    cflags, libs = [], []
    left_out = []
    # The optional parts, as in the CMake build: the writers' formats, and
    # the host library's SHA-256 (info() and the archive report's hashes)
    # and report reader (a resumed batch keeps the hashes it recorded).
    optional = {
        "DXWRITERS_HAVE_ZIP": (("libzip",), ("zip_package", "docx_writer", "odt_writer"),
                               "DOCX and ODT (libzip-dev)"),
        "DXWRITERS_HAVE_PDF": (("cairo-pdf", "pangocairo"), ("pdf_writer",),
                               "PDF (libcairo2-dev, libpango1.0-dev)"),
        "DXHOST_HAVE_SHA256": (("libcrypto",), (), "SHA-256 hashes (libssl-dev)"),
        "DXHOST_HAVE_JSON_READER": (("nlohmann_json",), (),
                                    "the hashes a resumed report keeps (nlohmann-json3-dev)"),
    }
    for macro, (modules, files, what) in optional.items():
        found = pkg_config(*modules)
        if found:
            define.append((macro, "1"))
            cflags += found[0]
            libs += found[1]
        else:
            writers = [w for w in writers if os.path.splitext(os.path.basename(w))[0] not in files]
            left_out.append(what)
    if left_out:
        print("dxfilter: built without %s: pkg-config does not find them" % "; ".join(left_out))
    # Identification needs libmagic (libmagic-dev): the same answers as every host.
    magic = pkg_config("libmagic")
    if not magic:
        raise SystemExit("dxfilter: libmagic is needed (Debian: libmagic-dev); pkg-config does not find it")
    cflags += magic[0]
    libs += magic[1]

    ext = Pybind11Extension(
        "dxfilter._dxfilter",
        sources=sources("src/*.cpp", below=HERE) + sources("host/*.cpp") + writers,
        include_dirs=[ROOT, os.path.join(ROOT, "module", "include")],
        define_macros=define,
        cxx_std=20,
        extra_compile_args=cflags,
        extra_link_args=libs + ["-ldl"])
    return [module, ext]


def build_ext_class():
    from pybind11.setup_helpers import ParallelCompile, build_ext

    ParallelCompile("DXFILTER_BUILD_JOBS", default=os.cpu_count() or 2).install()

    class BuildExt(build_ext):
        """Names the module by its soname, the name the extension loads it by."""

        def build_extensions(self):
            # The sources lie in the tree above ("../host/..."): their
            # objects go below the build folder all the same.
            names = self.compiler.object_filenames

            def object_filenames(sources, strip_dir=0, output_dir=""):
                inside = [s.replace(".." + os.sep, "up" + os.sep) for s in sources]
                return names(inside, strip_dir, output_dir)

            self.compiler.object_filenames = object_filenames
            super().build_extensions()

        def get_ext_fullpath(self, ext_name):
            path = super().get_ext_fullpath(ext_name)
            if ext_name == "dxfilter.libdxfilter":
                return os.path.join(os.path.dirname(path), "libdxfilter.so.1")
            return path

    return BuildExt


def sdist_class():
    from setuptools.command.sdist import sdist

    class Sdist(sdist):
        """A source distribution that builds on its own: it carries the
        tree's parts in tree/ and the extension's headers beside its
        sources."""

        def make_release_tree(self, base_dir, files):
            super().make_release_tree(base_dir, files)
            skip = shutil.ignore_patterns("__pycache__", "*.pyc", "*.o")
            for part in TREE_PARTS:
                shutil.copytree(os.path.join(ROOT, part), os.path.join(base_dir, "tree", part),
                                ignore=skip, dirs_exist_ok=True)
            shutil.copy(os.path.join(ROOT, "CMakeLists.txt"), os.path.join(base_dir, "tree"))
            for header in glob.glob(os.path.join(HERE, "src", "*.h")):
                shutil.copy(header, os.path.join(base_dir, "src"))

    return Sdist


def install_class():
    from setuptools.command.install import install

    class Install(install):
        """Debian's copy of setuptools (the offline wheel of
        python3-setuptools-whl) asks the install command for Debian's
        options install_layout and prefix_option, which only Debian's own
        interpreter has: in any other they are unset, the interpreter's own
        layout."""

        def initialize_options(self):
            super().initialize_options()
            for option in ("install_layout", "prefix_option"):
                if not hasattr(self, option):
                    setattr(self, option, None)

    return Install


if not find_pybind11():
    if "egg_info" in sys.argv or "dist_info" in sys.argv:
        # Asked for the build's requirements: pip then brings pybind11 from
        # the package index, and runs this again for the build.
        setup(version=project_version(), setup_requires=["pybind11>=2.6"])
        sys.exit(0)
    sys.exit("dxfilter: pybind11 was not found: install Debian's python3-pybind11 and "
             "pybind11-dev, or pip install pybind11 and build with --no-build-isolation")

setup(version=project_version(), ext_modules=extensions(),
      cmdclass={"build_ext": build_ext_class(), "install": install_class(), "sdist": sdist_class()},
      zip_safe=False)
