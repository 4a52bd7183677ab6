# dxfilter.grep and dxfilter.Index: the answers of dxgrep, as Python values.
import os
import shutil

import pytest

import dxfilter


@pytest.fixture
def tree(tmp_path, samples):
    for s in samples:
        shutil.copy(s, tmp_path / os.path.basename(s))
    (tmp_path / "notes.txt").write_bytes(b"Director of nothing\n")
    shutil.copy([s for s in samples if s.endswith("letter-31.dx")][0],
                os.path.join(os.fsencode(str(tmp_path)), b"caf\xe9"))
    return tmp_path


def test_grep_gives_the_lines_of_the_page(tree, dxgrep):
    hits = list(dxfilter.grep("Director", [tree], program=dxgrep))
    names = sorted(os.path.basename(os.fsencode(h.path)) for h in hits)
    assert names == [b"caf\xe9", b"letter-30.dx", b"letter-31.dx"]
    h = [h for h in hits if isinstance(h.path, str) and h.path.endswith("letter-31.dx")][0]
    assert (h.page, h.line, h.text, h.spans) == (1, 30, "Director", ((0, 8),))
    assert isinstance([h for h in hits if isinstance(h.path, bytes)][0].path, bytes)


def test_grep_errors_raise(tree, dxgrep):
    with pytest.raises(dxfilter.DxError, match="at byte"):
        list(dxfilter.grep("a(b", [tree], program=dxgrep))
    assert list(dxfilter.grep("no such words", [tree], program=dxgrep)) == []


def test_index_answers_ranked(tree, tmp_path, dxgrep):
    index = dxfilter.Index(tmp_path / "index.db", program=dxgrep)
    assert "added" in index.update([tree])
    hits = index.search('"ledger paper"')
    assert [h.rank for h in hits] == [1, 2, 3] and all(h.line == 17 for h in hits)
    assert index.search("Director", limit=1)[0].text == "Director"
    with pytest.raises(dxfilter.DxError, match="syntax error"):
        index.search("NEAR(a b")
