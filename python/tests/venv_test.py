"""The package as a user installs it: pip install of python/ into a fresh
venv, offline (Debian's wheels of setuptools and wheel, Debian's pybind11),
then imported, asked its version, made to convert a sample, and its cluster
job run (or, where the venv cannot import distributed, made to say so).

The venv is made from PYTHON (by default the one running this); a PYTHON
that is not there (a pyenv version since removed) skips the test.

    venv_test.py --source python/ --samples samples/ [--python PYTHON]
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
WHEELS = "/usr/share/python-wheels"
DEBIAN_DIST_PACKAGES = "/usr/lib/python3/dist-packages"


def debian_dask_fits(vpy, env):
    """Whether Debian's distributed can serve the venv's Python: Debian's
    interpreter has it and is of the same major and minor version."""
    probe = "import sys; print('%d.%d' % sys.version_info[:2])"
    if not os.path.isdir(os.path.join(DEBIAN_DIST_PACKAGES, "distributed")):
        return False
    ours = subprocess.run([vpy, "-c", probe], capture_output=True, text=True, env=env).stdout
    debian = subprocess.run(["/usr/bin/python3", "-c", probe], capture_output=True,
                            text=True).stdout
    return bool(ours) and ours == debian


def copy_tree(source, work):
    """A copy of the parts of the tree the package is built from, in
    WORK/src (pip builds in place, and the tree is left as it was)."""
    src = os.path.join(work, "src")
    root = os.path.dirname(os.path.abspath(source))
    for part in ("python", "module", "host", "writers"):
        shutil.copytree(os.path.join(root, part), os.path.join(src, part),
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    shutil.copy(os.path.join(root, "CMakeLists.txt"), src)
    return src


def with_ccache(vpy, env, work):
    """The build's environment, compiling through ccache where it is
    installed: the host library's sources are the same for every Python,
    and a test run again compiles nothing new.  The interpreter's own
    compilers; paths below the temporary folder (where this test and pip
    build) are hashed as relative ones (CCACHE_BASEDIR)."""
    if not shutil.which("ccache"):
        return env
    names = subprocess.run([vpy, "-c", "import sysconfig; print(sysconfig.get_config_var('CC'));"
                            " print(sysconfig.get_config_var('CXX'))"],
                           capture_output=True, text=True, env=env).stdout.splitlines()
    if len(names) != 2 or not all(n.strip() for n in names):
        return env
    base = os.path.realpath(tempfile.gettempdir())
    if not os.path.realpath(work).startswith(base + os.sep):
        base = os.path.realpath(work)
    return dict(env, CC="ccache " + names[0], CXX="ccache " + names[1], CCACHE_BASEDIR=base,
                CCACHE_NOHASHDIR="1")


def verdict(failures):
    """The exit status of a test, after its last line."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def arguments(doc):
    """(the arguments, the interpreter, Debian's setuptools and wheel
    wheels by name), or None after saying why the test is skipped."""
    p = argparse.ArgumentParser(description=doc)
    p.add_argument("--source", required=True, help="the folder of pyproject.toml")
    p.add_argument("--samples", required=True)
    p.add_argument("--python", help="the interpreter to make the venv from")
    args = p.parse_args()
    python = args.python or sys.executable
    if not os.access(python, os.X_OK):
        print("SKIP: %s is not there" % python)
        return None
    wheels = {w: glob.glob(os.path.join(WHEELS, w + "-*.whl")) for w in ("setuptools", "wheel")}
    if not all(wheels.values()):
        print("SKIP: %s lacks Debian's setuptools and wheel wheels (python3-setuptools-whl, "
              "python3-wheel-whl)" % WHEELS)
        return None
    return args, python, wheels


def main():
    given = arguments(__doc__)
    if not given:
        return SKIP
    args, python, _ = given
    work = tempfile.mkdtemp(prefix="dxfilter-venv-")
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL: " + what)

    try:
        venv = os.path.join(work, "venv")
        r = subprocess.run([python, "-m", "venv", venv], capture_output=True, text=True)
        if r.returncode != 0:
            print("SKIP: %s cannot make a venv: %s" % (python, r.stderr.strip()))
            return SKIP
        vpy = os.path.join(venv, "bin", "python")
        print("venv of %s" % python)
        src = copy_tree(args.source, work)
        root = os.path.dirname(os.path.abspath(args.source))
        # Two compilers at a time unless DXFILTER_BUILD_JOBS says otherwise
        # (the build's own default is every core): a suite runs several of
        # these tests side by side.
        env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
        env.setdefault("DXFILTER_BUILD_JOBS", "2")
        env.pop("DXCONV_MODULE", None)
        env.pop("PYTHONPATH", None)
        r = subprocess.run([vpy, "-m", "pip", "install", "--find-links", WHEELS,
                            os.path.join(src, "python")],
                           capture_output=True, text=True, env=with_ccache(vpy, env, work),
                           cwd=work)
        if r.returncode != 0:
            print("FAIL: pip install: %s" % (r.stdout + r.stderr)[-3000:])
            return 1

        sample = os.path.join(os.path.abspath(args.samples), "letter-31.dx")
        probe = ("import dxfilter, hashlib, os, sys\n"
                 "print(dxfilter.__version__)\n"
                 "print(os.path.dirname(dxfilter.module_path()) == os.path.dirname(dxfilter.__file__))\n"
                 "print(dxfilter.identify(sys.argv[1]).generation)\n"
                 "print(dxfilter.convert(sys.argv[1]).splitlines()[0])\n"
                 "print(dxfilter.info(sys.argv[1])['sha256'] =="
                 " hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n")
        r = subprocess.run([vpy, "-c", probe, sample], capture_output=True, text=True, env=env,
                           cwd=work)
        # Hashes as in the CMake build, where OpenSSL is there to build them.
        hashes = subprocess.run(["pkg-config", "--exists", "libcrypto"]).returncode == 0 \
            if shutil.which("pkg-config") else False
        want = subprocess.run([sys.executable, "-c",
                               "import re,sys; print(re.search(r'project\\(dxfilter VERSION ([0-9.]+)',"
                               " open(sys.argv[1]).read()).group(1))",
                               os.path.join(root, "CMakeLists.txt")],
                              capture_output=True, text=True).stdout.strip()
        got = r.stdout.splitlines()
        check(r.returncode == 0 and len(got) == 5 and got[0] == want and got[1] == "True" and
              got[2] == "3.1" and got[3].strip() and got[4] == str(hashes),
              "import, version, the bundled module, identify, convert and info's hash: %r %r"
              % (got, r.stderr[-2000:]))

        # The cluster job: where distributed does not import it says what to
        # install, with no traceback; where it does, it converts the samples.
        def bulk(out):
            return subprocess.run([vpy, "-m", "dxfilter.bulk", "--workers", "1",
                                   os.path.abspath(args.samples), os.path.join(work, out)],
                                  capture_output=True, text=True, env=env, cwd=work, timeout=300)

        def has_dask():
            return subprocess.run([vpy, "-c", "import distributed"], capture_output=True,
                                  env=env).returncode == 0

        if not has_dask():
            r = bulk("bulk-none")
            check(r.returncode == 2 and "Traceback" not in r.stderr and
                  "dxfilter[dask]" in r.stderr and "distributed" in r.stderr,
                  "the bulk job without distributed explains itself: %d %r"
                  % (r.returncode, r.stderr))
            # Without the package index, pip cannot bring distributed in.
            # Debian's python3-distributed stands in for it where the venv's
            # Python is of Debian's version (the same ABI), put at the end
            # of the venv's path.
            if debian_dask_fits(vpy, env):
                site = subprocess.run([vpy, "-c", "import site; print(site.getsitepackages()[0])"],
                                      capture_output=True, text=True, env=env).stdout.strip()
                with open(os.path.join(site, "zz-debian-dask.pth"), "w") as f:
                    f.write(DEBIAN_DIST_PACKAGES + "\n")
                print("note: Debian's distributed made importable in the venv (a .pth file)")
        if has_dask():
            r = bulk("bulk-out")
            out = os.path.join(work, "bulk-out")
            made = sorted(os.listdir(out)) if os.path.isdir(out) else []
            # The samples' folder holds other files too (its README, a
            # script): refused as dxconv -r refuses them, with status 1.
            check(r.returncode in (0, 1) and "Traceback" not in r.stderr and
                  "letter-31.txt" in made,
                  "the bulk job converts the samples: %r %r" % (made, r.stderr[-2000:]))
        else:
            print("note: this venv cannot import distributed: the bulk job was not run")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
