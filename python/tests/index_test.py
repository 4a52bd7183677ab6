"""The package from a package index, as pip users install it: the source
distribution made from python/ is served with Debian's setuptools and wheel
by a simple index (PEP 503) on the loopback address; a fresh venv installs
`dxfilter` from it with --index-url alone (the build's requirements come
from the index, the build runs on the source distribution by itself), then
imports, identifies and converts a sample.  `dxfilter[dask]` asks the index
for distributed, which it does not hold: pip must fail naming it, having
found the package itself.

    index_test.py --source python/ --samples samples/ [--python PYTHON]
"""

import glob
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from venv_test import SKIP, arguments, copy_tree, verdict, with_ccache  # noqa: E402


def write_index(folder, projects):
    """A simple index in FOLDER/simple: PROJECTS maps a name to its files."""
    simple = os.path.join(folder, "simple")
    os.makedirs(simple)
    links = []
    for name, files in projects.items():
        os.makedirs(os.path.join(simple, name))
        rows = []
        for f in files:
            shutil.copy(f, os.path.join(simple, name))
            with open(f, "rb") as data:
                digest = hashlib.sha256(data.read()).hexdigest()
            rows.append('<a href="%s#sha256=%s">%s</a><br>' % (os.path.basename(f), digest,
                                                                os.path.basename(f)))
        with open(os.path.join(simple, name, "index.html"), "w") as out:
            out.write("<!DOCTYPE html><html><body>\n%s\n</body></html>\n" % "\n".join(rows))
        links.append('<a href="%s/">%s</a><br>' % (name, name))
    with open(os.path.join(simple, "index.html"), "w") as out:
        out.write("<!DOCTYPE html><html><body>\n%s\n</body></html>\n" % "\n".join(links))


def serve(folder):
    """An HTTP server of FOLDER on 127.0.0.1, on a port of its own."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=folder, **kw)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    given = arguments(__doc__)
    if not given:
        return SKIP
    args, python, backend = given
    work = tempfile.mkdtemp(prefix="dxfilter-index-")
    server = None
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL: " + what)

    try:
        # The source distribution, made as a release is.
        src = copy_tree(args.source, work)
        dist = os.path.join(work, "dist")
        r = subprocess.run([sys.executable, "setup.py", "-q", "sdist", "-d", dist],
                           cwd=os.path.join(src, "python"), capture_output=True, text=True)
        sdists = glob.glob(os.path.join(dist, "dxfilter-*.tar.gz"))
        if r.returncode != 0 or len(sdists) != 1:
            print("FAIL: setup.py sdist: %s" % (r.stdout + r.stderr)[-3000:])
            return 1
        index = os.path.join(work, "index")
        write_index(index, {"dxfilter": sdists, **backend})
        server = serve(index)
        url = "http://127.0.0.1:%d/simple/" % server.server_address[1]

        venv = os.path.join(work, "venv")
        r = subprocess.run([python, "-m", "venv", venv], capture_output=True, text=True)
        if r.returncode != 0:
            print("SKIP: %s cannot make a venv: %s" % (python, r.stderr.strip()))
            return SKIP
        vpy = os.path.join(venv, "bin", "python")
        print("venv of %s, index %s" % (python, url))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("PIP_") and k not in ("PYTHONPATH", "DXCONV_MODULE")}
        env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
        env.setdefault("DXFILTER_BUILD_JOBS", "2")
        # Nowhere else to look: the index only, and no copy of the tree
        # beside the unpacked source distribution.
        r = subprocess.run([vpy, "-m", "pip", "install", "--index-url", url, "dxfilter"],
                           capture_output=True, text=True, env=with_ccache(vpy, env, work),
                           cwd=work)
        if r.returncode != 0:
            print("FAIL: pip install dxfilter: %s" % (r.stdout + r.stderr)[-3000:])
            return 1
        sample = os.path.join(os.path.abspath(args.samples), "letter-30.dx")
        probe = ("import dxfilter, sys\n"
                 "print(dxfilter.identify(sys.argv[1]).generation)\n"
                 "print(dxfilter.convert(sys.argv[1]).splitlines()[0])\n")
        r = subprocess.run([vpy, "-c", probe, sample], capture_output=True, text=True, env=env,
                           cwd=work)
        got = r.stdout.splitlines()
        check(r.returncode == 0 and len(got) == 2 and got[0] == "3.0" and got[1].strip(),
              "the package from the index imports, identifies and converts: %r %r"
              % (got, r.stderr[-2000:]))

        # The extra: dxfilter is found, distributed is not to be had here.
        r = subprocess.run([vpy, "-m", "pip", "install", "--index-url", url, "dxfilter[dask]"],
                           capture_output=True, text=True, env=env, cwd=work)
        said = r.stdout + r.stderr
        check(r.returncode != 0 and "distributed" in said and
              "No matching distribution found for distributed" in said,
              "pip install 'dxfilter[dask]' fails only for distributed: %d %s"
              % (r.returncode, said[-2000:]))
    finally:
        if server:
            server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
