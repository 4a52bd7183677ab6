#!/usr/bin/env python3
"""The server's memory for each download of one document.

    download_memory.py --dxview BUILD/bin/dxview --root DIR --doc NAME [--formats a,b]

For each format a fresh server opens the document, its index is left to
finish, and the download is read to the end: the server's resident memory
before, its peak (VmHWM) during the download, and after.
"""
import argparse
import json
import re
import subprocess
import time
import urllib.request


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(key + r":\s+(\d+)", f.read()).group(1))


def reset_peak(pid):
    # Writing 5 to clear_refs resets VmHWM to the current resident size.
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dxview", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--doc", required=True)
    ap.add_argument("--formats", default="text,layout,html,rtf,trace,docx,odt,pdf")
    a = ap.parse_args()
    rows = []
    for fmt in a.formats.split(","):
        srv = subprocess.Popen([a.dxview, "--root", a.root, "--port", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            url = None
            while url is None:
                line = srv.stdout.readline()
                m = re.search(r"(http://[^ #\s]+)", line)
                if m:
                    url = m.group(1).rstrip("/")
            q = urllib.parse.urlencode({"doc": a.doc})
            for _ in range(6000):
                d = json.load(urllib.request.urlopen(f"{url}/api/doc?{q}"))
                if d["index"]["complete"]:
                    break
                time.sleep(0.1)
            time.sleep(0.5)
            before = status_kb(srv.pid, "VmRSS")
            reset_peak(srv.pid)
            t0 = time.time()
            n = 0
            with urllib.request.urlopen(f"{url}/api/download?{q}&format={fmt}") as r:
                while chunk := r.read(1 << 20):
                    n += len(chunk)
            secs = time.time() - t0
            peak = status_kb(srv.pid, "VmHWM")
            time.sleep(1.0)
            after = status_kb(srv.pid, "VmRSS")
            rows.append((fmt, n, before // 1024, peak // 1024, after // 1024, secs))
            print(f"{fmt:7} {n / 1e6:9.1f} MB out  server RSS before {before // 1024:5} MB"
                  f"  peak {peak // 1024:5} MB  after {after // 1024:5} MB  {secs:6.1f} s", flush=True)
        finally:
            srv.terminate()
            srv.wait()


if __name__ == "__main__":
    import urllib.parse
    main()
