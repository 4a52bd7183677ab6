# identify, info, convert and Document against dxconv on the samples.
import base64
import json
import os
import subprocess
import sys
import threading

import pytest

import dxfilter
from conftest import run_dxconv


def test_identify_samples_by_path_and_bytes(samples):
    for path in samples:
        expected = "3.0" if path.endswith("-30.dx") else "3.1"
        for got in (dxfilter.identify(path), dxfilter.identify(data=open(path, "rb").read())):
            # The features samples carry text after their end marker.
            damage = ("23 bytes of text and controls after the end marker"
                      if "features" in path else "")
            assert got.dx and got.generation == expected and got.reason == damage
            assert got.damaged == bool(damage)
            assert got.format_name == ("DEC DX 3.0 and below" if expected == "3.0"
                                       else "DEC DX 3.1")


@pytest.mark.parametrize("data,reason", [
    (b"", "empty file"),
    (b"t" + bytes(50), "shorter than the 118-byte header"),
    (b"\x89PNG" + bytes(200), "its body is zero bytes"),
    (b"t" + bytes(117) + b"\0\0" + b"x" * 20,
     "no DX control sequence in its body, and no records that chain"),
])
def test_identify_tells_why_not(data, reason):
    assert dxfilter.identify(data=data) == dxfilter.Identity(False, "", "", reason)


def test_identify_of_a_missing_file_raises(tmp_path):
    with pytest.raises(dxfilter.DxError) as e:
        dxfilter.identify(tmp_path / "absent.dx")
    assert e.value.reason == "No such file or directory"
    assert e.value.path == str(tmp_path / "absent.dx")
    assert not isinstance(e.value, dxfilter.NotDxError)


def _convert_args(fmt):
    name, layout = fmt
    return (["--to", name] + (["--layout"] if layout else [])), dict(to=name, layout=layout)


FORMATS = [(f, False) for f in dxfilter.FORMATS] + [("text", True)]


@pytest.mark.parametrize("fmt", FORMATS, ids=lambda f: f[0] + ("-layout" if f[1] else ""))
def test_convert_equals_dxconv_byte_for_byte(dxconv, samples, fmt):
    cli, kw = _convert_args(fmt)
    for path in samples:
        expected = run_dxconv(dxconv, *cli, path)
        name = os.path.basename(path)  # what HTML and RTF show
        data = open(path, "rb").read()
        for source in ({"source": path}, {"data": data}, {"data": bytearray(data)},
                       {"data": memoryview(data)}):
            got = dxfilter.convert(name=name, **source, **kw)
            if dxfilter.is_binary(kw["to"]):
                assert isinstance(got, bytes) and got == expected
            else:
                assert isinstance(got, str) and got.encode("utf-8") == expected, path


def test_several_formats_from_one_pass_are_each_formats_own(samples, monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "0")  # the PDF's date, so that two calls agree
    names = [f for f in ("pdf", "docx", "text", "markdown", "html") if f in dxfilter.FORMATS]
    for path in samples:
        both = dxfilter.convert(path, to=names, layout=True)
        assert list(both) == names
        for f in names:
            assert both[f] == dxfilter.convert(path, to=f, layout=(f == "text")), (path, f)
        assert list(dxfilter.convert(path, to="html,rtf")) == ["html", "rtf"]
    with pytest.raises(ValueError, match="twice"):
        dxfilter.convert(samples[0], to=["html", "html"])
    with pytest.raises(ValueError, match="layout"):
        dxfilter.convert(samples[0], to=["html", "rtf"], layout=True)
    with pytest.raises(ValueError, match="unknown format"):
        dxfilter.convert(samples[0], to=["html", "wpd"])


@pytest.mark.parametrize("to", ["docx", "odt"])
def test_convert_without_a_usable_temporary_folder_raises(samples, tmp_path, monkeypatch, to):
    # The office packages are built in the temporary folder: without one the
    # conversion fails and says so (it is no lack of memory).
    monkeypatch.setenv("TMPDIR", str(tmp_path / "missing"))
    with pytest.raises(dxfilter.DxError) as e:
        dxfilter.convert(samples[0], to=to)
    assert "temporary folder" in e.value.reason and str(tmp_path / "missing") in e.value.reason
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    assert dxfilter.convert(samples[0], to=to)[:2] == b"PK"


# The font map is built once per process, so each case runs in a process of
# its own, under a font configuration without the PDF's face.
_PDF_WITHOUT_ITS_FACE = """
import sys
import dxfilter
try:
    dxfilter.convert(sys.argv[1], to=sys.argv[2].split(","))
except dxfilter.DxError as e:
    print(e.reason)
    sys.exit(3)
"""


@pytest.mark.parametrize("to", ["pdf", "text,pdf"])
def test_a_pdf_without_its_face_raises_with_the_reason(samples, tmp_path, to):
    if "pdf" not in dxfilter.FORMATS:
        pytest.skip("built without PDF")
    conf = tmp_path / "fonts.conf"
    conf.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    "<fontconfig><cachedir>%s</cachedir></fontconfig>\n" % (tmp_path / "cache"))
    r = subprocess.run([sys.executable, "-c", _PDF_WITHOUT_ITS_FACE, samples[0], to],
                       env=dict(os.environ, FONTCONFIG_FILE=str(conf)), capture_output=True,
                       text=True)
    assert r.returncode == 3, (r.stdout, r.stderr)
    assert "DejaVu Sans Mono, is not installed" in r.stdout
    assert "fonts-dejavu-core" in r.stdout


def test_formats_and_extensions_follow_dxconv():
    assert dxfilter.FORMATS[:4] == ("text", "html", "rtf", "trace")
    assert [dxfilter.extension_of(f) for f in ("text", "html", "rtf", "trace")] == \
        ["txt", "html", "rtf", "jsonl"]
    with pytest.raises(ValueError, match="unknown format 'pdq'"):
        dxfilter.convert(b"", to="pdq")


def test_document_iteration_equals_the_trace(dxconv, samples):
    for path in samples:
        trace = run_dxconv(dxconv, "--to", "trace", path).decode().splitlines()
        calls = [json.dumps(c.as_trace(), separators=(",", ":"), ensure_ascii=False) for c in dxfilter.Document(path)]
        assert calls == trace, path


def test_document_records_carry_name_and_arguments(samples):
    doc = dxfilter.Document(samples[0])
    first = next(doc)
    assert first == dxfilter.SoSection(section=0) and first.name == "SoSection"
    rest = list(doc)
    tabs = [c for c in rest if isinstance(c, dxfilter.SoTab)]
    assert tabs and all(c.leader == 32 and c.name == "SoTab" for c in tabs)
    assert rest[-1] == dxfilter.SoBreak(kind=2, flags=0)
    # Records of different routines differ even with the same arguments.
    assert dxfilter.SoAttr(4, 1) != dxfilter.SoSpecial(4, 1)
    assert len({dxfilter.SoAttr(4, 1), dxfilter.SoSpecial(4, 1), dxfilter.SoAttr(4, 1)}) == 2
    assert doc.ended and list(doc) == []


def _paragraphs(doc):
    out = []
    while True:
        p = doc.next_paragraph()
        if not p:
            return out
        out.append(p)


def test_checkpoint_from_every_paragraph_resumes_the_rest(samples):
    for path in samples:
        data = open(path, "rb").read()
        doc = dxfilter.Document(path)
        paragraphs = _paragraphs(doc)
        assert all(p[-1].name == "SoBreak" for p in paragraphs)
        full = [c for p in paragraphs for c in p]
        assert full == list(dxfilter.Document(path))

        doc = dxfilter.Document(path)
        states = []  # (calls before, checkpoint)
        taken = 0
        for p in paragraphs[:-1]:
            got = doc.next_paragraph()
            assert got == p and got[-1] == dxfilter.SoBreak(kind=1, flags=0)
            taken += len(got)
            states.append((taken, doc.checkpoint()))
        assert doc.next_paragraph() == paragraphs[-1]
        assert paragraphs[-1][-1] == dxfilter.SoBreak(kind=2, flags=0)
        with pytest.raises(dxfilter.DxError, match="has ended"):
            doc.checkpoint()
        for i, (before, state) in enumerate(states):
            assert len(state) == dxfilter.CHECKPOINT_SIZE
            # In a fresh Document, by path and by bytes in turn.
            again = dxfilter.Document(path) if i % 2 else dxfilter.Document(data=data)
            again.resume(state)
            assert list(again) == full[before:], "%s after paragraph %d" % (path, i)


def test_resume_goes_back_in_the_same_document(samples):
    doc = dxfilter.Document(samples[1])
    doc.next_paragraph()
    state = doc.checkpoint()
    rest = list(doc)
    doc.resume(state)
    assert list(doc) == rest and len(rest) > 1


def test_a_closed_document_refuses_to_go_on(samples):
    with dxfilter.Document(samples[0]) as doc:
        doc.next_paragraph()
    for use in (doc.next_paragraph, doc.checkpoint, lambda: next(doc)):
        with pytest.raises(dxfilter.DxError, match="closed"):
            use()
    doc.close()  # again: nothing happens


def test_checkpoint_inside_a_paragraph_and_bad_states_are_refused(samples):
    doc = dxfilter.Document(samples[0])
    next(doc)
    doc.next_paragraph()
    next(doc)
    with pytest.raises(dxfilter.DxError, match="between paragraphs"):
        doc.checkpoint()
    with pytest.raises(ValueError, match="raw checkpoint is 452 bytes, not 3"):
        doc.resume(b"abc", raw=True)


def test_a_checkpoint_names_its_document_and_version(samples):
    # checkpoint() wraps the module's state in an envelope that resume()
    # checks; the raw state stays available with raw=True.
    data = open(samples[0], "rb").read()
    doc = dxfilter.Document(data=data)
    doc.next_paragraph()
    sealed, raw = doc.checkpoint(), doc.checkpoint(raw=True)
    assert len(sealed) == dxfilter.CHECKPOINT_SIZE and len(raw) == dxfilter.RAW_CHECKPOINT_SIZE == 452
    assert sealed[:4] == b"DXCK" and sealed[-452:] == raw
    rest = list(doc)
    for state, raw_form in ((sealed, False), (raw, True)):
        again = dxfilter.Document(samples[0])
        again.resume(state, raw=raw_form)
        assert list(again) == rest

    changed = bytearray(data)
    changed[-3] ^= 0x20  # the same size, another last byte
    other_version = sealed[:4] + b"\x02\x00" + sealed[6:]
    for what, source, state, message in [
        ("another document", {"source": samples[1]}, sealed,
         "another document \\(of %d bytes" % len(data)),
        ("the same size, changed", {"data": bytes(changed)}, sealed, "same size, other content"),
        ("another version", {"data": data}, other_version, "envelope version 2"),
        ("random bytes", {"data": data}, bytes(range(256)) * 2, "not a checkpoint"),
        ("the raw form unasked", {"data": data}, raw, "raw=True"),
        ("nothing", {"data": data}, b"", "not a checkpoint"),
    ]:
        d = dxfilter.Document(**source)
        d.next_paragraph()
        with pytest.raises(ValueError, match=message):
            d.resume(state)
        # Refused before anything moved: the document goes on where it stood.
        fresh = dxfilter.Document(**source)
        fresh.next_paragraph()
        assert d.next_paragraph() == fresh.next_paragraph(), what


@pytest.mark.parametrize("data,reason", [
    (b"", "empty file"),
    (b"%PDF-1.4" + bytes(300), "PDF document"),
])
def test_not_dx_raises_not_dx_error(tmp_path, data, reason):
    path = tmp_path / "x.dx"
    path.write_bytes(data)
    for source in ({"data": data}, {"source": path}):
        for call in (dxfilter.convert, dxfilter.Document):
            with pytest.raises(dxfilter.NotDxError) as e:
                call(**source)
            assert isinstance(e.value, dxfilter.DxError) and e.value.reason == reason
    record = dxfilter.info(path)
    assert (record["path"], record["size"], record["dx"], record["reason"]) == (
        str(path), len(data), False, reason)
    assert record["stats"] is None and record["generation"] is None and record["pages"] is None


def test_unreadable_sources_raise_dx_error(tmp_path):
    for source, reason in ((tmp_path / "absent.dx", "No such file or directory"),
                           (tmp_path, "Is a directory")):
        for call in (dxfilter.convert, dxfilter.Document, dxfilter.info):
            with pytest.raises(dxfilter.DxError) as e:
                call(source)
            assert not isinstance(e.value, dxfilter.NotDxError)
            assert e.value.reason == reason and str(e.value) == "%s: %s" % (source, reason)
    with pytest.raises(TypeError, match="a path is str, bytes or os.PathLike"):
        dxfilter.convert(42)


def test_info_matches_the_calls(samples):
    for path in samples:
        got = dxfilter.info(path)
        calls = list(dxfilter.Document(path))
        assert got["path"] == path and got["size"] == os.path.getsize(path) and got["dx"]
        stats = got["stats"]
        assert stats["pageBreaks"] == sum(1 for c in calls if c == dxfilter.SoSpecial(4, 1))
        assert set(stats["alignments"]) == {c.align for c in calls if c.name == "SoAlign"}
        assert stats["paragraphs"] >= sum(1 for c in calls if c == dxfilter.SoBreak(1, 0))
        data = open(path, "rb").read()
        assert dxfilter.info(data=data) == dict(got, path=None, pathBytes=None, modified=None)


def test_info_equals_dxconv_info(dxconv, samples):
    helptext = subprocess.run([dxconv, "--help"], stdout=subprocess.PIPE).stdout.decode()
    if "--info" not in helptext:
        pytest.skip("this dxconv has no --info")
    for path in samples:
        expected = json.loads(run_dxconv(dxconv, "--info", path))
        assert dxfilter.info(path) == expected


def test_threads_convert_at_the_same_time(samples):
    expected = {p: dxfilter.convert(p, to="html") for p in samples}
    results, errors = [], []

    def work():
        try:
            for _ in range(20):
                for p in samples:
                    results.append(dxfilter.convert(p, to="html") == expected[p])
        except Exception as e:  # noqa: BLE001
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not errors and len(results) == 8 * 20 * len(samples) and all(results)


def _module_path_in(env, pythonpath):
    env = dict(env, PYTHONPATH=pythonpath)
    r = subprocess.run([sys.executable, "-c", "import dxfilter; print(dxfilter.module_path())"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd="/")
    return r.returncode, r.stdout.decode().strip(), r.stderr.decode()


def test_module_found_beside_the_extension_and_overridden():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DXFILTER_MODULE", "DXCONV_MODULE", "LD_LIBRARY_PATH")}
    package = os.path.dirname(os.path.dirname(dxfilter.__file__))
    rc, found, err = _module_path_in(env, package)
    assert rc == 0, err
    assert os.path.exists(found) and "libdxfilter.so" in found
    rc, _, err = _module_path_in(dict(env, DXFILTER_MODULE="/nonexistent/libdxfilter.so"), package)
    assert rc != 0 and "cannot load the filter module" in err and "/nonexistent" in err
    rc, chosen, err = _module_path_in(dict(env, DXFILTER_MODULE=found), package)
    assert rc == 0 and chosen == found, err
    rc, chosen, err = _module_path_in(dict(env, DXCONV_MODULE=found), package)
    assert rc == 0 and chosen == found, "the older name is still read: " + err


def test_installed_package_finds_the_installed_module(tmp_path):
    build = os.environ.get("DXFILTER_TEST_BUILD_DIR")
    if not build:
        pytest.skip("DXFILTER_TEST_BUILD_DIR is not set")
    prefix = tmp_path / "prefix"
    r = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert r.returncode == 0, r.stdout.decode()
    inits = list(prefix.glob("lib/python3*/*-packages/dxfilter/__init__.py"))
    assert len(inits) == 1
    env = {k: v for k, v in os.environ.items()
           if k not in ("DXFILTER_MODULE", "DXCONV_MODULE", "LD_LIBRARY_PATH")}
    rc, found, err = _module_path_in(env, str(inits[0].parent.parent))
    assert rc == 0, err
    assert os.path.realpath(found).startswith(os.path.realpath(prefix)), found


def test_paths_as_str_bytes_and_pathlike_and_content_as_data(tmp_path, samples):
    # A name that is not UTF-8, given the usual ways: os.fsencode's bytes,
    # os.fsdecode's str, a pathlib.Path.
    raw = os.path.join(os.fsencode(tmp_path), b"caf\xe9.dx")
    with open(samples[0], "rb") as f:
        content = f.read()
    with open(raw, "wb") as f:
        f.write(content)
    want = dxfilter.convert(samples[0])
    for source in (raw, os.fsdecode(raw), tmp_path / os.fsdecode(b"caf\xe9.dx")):
        assert dxfilter.identify(source).dx
        assert dxfilter.convert(source) == want
        assert base64.b64decode(dxfilter.info(source)["pathBytes"]) == raw
        assert list(dxfilter.Document(source)) == list(dxfilter.Document(data=content))
    # Content only through data=; bytes given as the source are a path.
    with pytest.raises(dxfilter.DxError, match="No such file"):
        dxfilter.identify(content[:40].replace(b"\0", b"x"))
    for wrong in (bytearray(content), memoryview(content)):
        with pytest.raises(TypeError, match="data="):
            dxfilter.convert(wrong)
    with pytest.raises(TypeError, match="not both"):
        dxfilter.identify(samples[0], data=content)


@pytest.mark.parametrize("call", [dxfilter.identify, dxfilter.convert, dxfilter.info,
                                  dxfilter.Document])
def test_a_path_with_a_nul_byte_raises_value_error_as_open_does(tmp_path, call):
    (tmp_path / "a").write_bytes(b"not read")
    for path in (str(tmp_path / "a") + "\0/../../etc/passwd",
                 os.fsencode(tmp_path / "a") + b"\0x"):
        with pytest.raises(ValueError, match="embedded null byte"):
            open(path)
        with pytest.raises(ValueError, match="embedded null byte"):
            call(path)


def test_convert_takes_every_choice_of_dxconv(dxconv, samples, tmp_path):
    damaged = [p for p in samples if p.endswith("features-30.dx")][0]
    for kw, cli in [({"to": "pdf", "paper": "a4"}, ["--to", "pdf", "--paper", "a4"]),
                    ({"to": "docx", "paper": "letter"}, ["--to", "docx", "--paper", "letter"]),
                    ({"max_amplification": 4.0}, ["--max-amplification", "4"])]:
        got = dxfilter.convert(damaged, **kw)
        want = run_dxconv(dxconv, *cli, damaged)
        assert (got if isinstance(got, bytes) else got.encode()) == want, kw
    # strict: a damaged document fails, as dxconv --strict fails it.
    with pytest.raises(dxfilter.DxError, match="damaged"):
        dxfilter.convert(damaged, strict=True)
    assert subprocess.run([dxconv, "--strict", damaged], capture_output=True).returncode == 1
    # force: what is not a DX document is converted, as with dxconv --force.
    other = tmp_path / "notes.txt"
    other.write_bytes(b"\x89PNG" + bytes(300))
    with pytest.raises(dxfilter.NotDxError):
        dxfilter.convert(other)
    assert dxfilter.convert(other, force=True).encode() == \
        run_dxconv(dxconv, "--force", str(other))
    for bad in ({"paper": "legal"}, {"max_amplification": 0.5}, {"layout": True, "to": "html"}):
        with pytest.raises(ValueError):
            dxfilter.convert(damaged, **bad)


def test_checkpoint_before_the_first_read_says_what_to_do(samples):
    doc = dxfilter.Document(samples[0])
    with pytest.raises(dxfilter.DxError, match="no paragraph has been read yet.*read one first"):
        doc.checkpoint()
    doc.next_paragraph()
    assert len(doc.checkpoint()) == dxfilter.CHECKPOINT_SIZE


def test_version():
    assert isinstance(dxfilter.__version__, str) and dxfilter.__version__[0].isdigit()
