"""The hard constructs of the page, as descriptions for tools/dxwrite.py:
the fidelity check converts them to every paged format, and
scripts/render_samples.sh renders them beside the samples.

    fidelity_fixtures.py OUT_DIR    writes OUT_DIR/NAME.dx for each
"""

import os
import subprocess
import sys

LONG = ("one two three four five six seven eight nine ten eleven twelve thirteen "
        "fourteen fifteen sixteen seventeen eighteen nineteen twenty")

# name -> (description, whether its lines change pitch)
FIXTURES = {
    "stops-past-edge": (
        "[ruler left=5 spacing=single right=40 align=left tabs=15,60]\n"
        "Name[tab]the words after a stop past the right indent\n"
        "Short[tab]x[tab]after the second stop\n"
        "[ruler left=5 spacing=single right=79 align=left tabs=20,100,120]\n"
        "One[tab]two[tab]three past the paper[tab]four\n", False),
    "ruler-132": (
        "[ruler left=5 spacing=single right=131 align=left tabs=20,40,60,80,100,120]\n"
        "A[tab]B[tab]C[tab]D[tab]E[tab]F[tab]G of the wide ruler\n"
        "A long paragraph under a ruler of 132 columns, which runs on past column "
        "seventy-nine of the page and wraps where the page ends: " + LONG + "\n", False),
    "hanging-list": (
        "[ruler left=5 spacing=single right=79 align=left tabs=10,20]\n"
        "[m39]1.[tab]The first item of a hanging list, long enough to wrap onto a second "
        "line and a third line, so that the shape of the list shows: " + LONG + "[/m39]\n"
        "[m39]2.[tab]The second item, also long enough to wrap onto a second line of the "
        "page at the right indent.[/m39]\n"
        "[m39][tab]A paragraph set whole at the first stop by an indent tab at its start, "
        "which wraps as well, under the first stop.[/m39]\n"
        "Back to the ruler's indents after the list: a plain paragraph that wraps onto a "
        "second line of the page too.\n", False),
    # An indent tab on a paragraph's second line: the lines before it stay
    # at the paragraph's indents, those after it start at the stop.
    "indent-tab-after-wrap": (
        "[ruler left=5 spacing=single right=79 align=left tabs=20]\n"
        "[m39]A paragraph whose first line wraps before its indent tab comes: the words "
        "run on past column seventy-nine onto a second line, and then[tab]the indent tab "
        "moves the left edge of the lines after this one to the stop at column twenty, so "
        "these words wrap under it.[/m39]\n"
        "A plain paragraph after it.\n", False),
    "ruler-in-paragraph": (
        "[ruler left=5 spacing=single right=79 align=left]\n"
        "The first lines of this paragraph are set under the first ruler and run on to "
        "wrap at column seventy-nine, once and twice: " + LONG + " \\\n"
        "[ruler left=15 spacing=double right=60 align=centre]\n"
        "and then a ruler in the middle changes the indents, the spacing and the alignment "
        "for the lines that follow it in the same paragraph.\n"
        "[ruler left=5 spacing=single right=79 align=left]\n"
        "A paragraph after it, under the first ruler again.\n", False),
    "pitches": (
        "[hpitch 5]Five pitch words.\n"
        "[hpitch 6]Six pitch words here.\n"
        "[hpitch 10]Ten pitch, the page's own density.\n"
        "[hpitch 12]Twelve pitch: a long paragraph in the small type, which fits more "
        "characters on a line than the page's columns: " + LONG + "\n"
        "[hpitch 15]Fifteen pitch: a long paragraph in the smallest type, which fits more "
        "characters on a line again: " + LONG + " " + LONG + "\n"
        "[hpitch 10]Back to ten pitch.\n", True),
    # A large type and a small one on one line share its baseline: the small
    # words after the large word, and the large word after them, are read in
    # the line's order.
    "mixed-sizes": (
        "[hpitch 2]Memo[hpitch 20] in a large type with small words after it[hpitch 2] and"
        "[hpitch 20] before it, on one line.\n"
        "[hpitch 1]W[hpitch 20] the largest type, and the smallest after it.\n"
        "[hpitch 10]Back to ten pitch.\n", True),
    # A paragraph whose first line holds a large word and whose other lines,
    # more than a page of them, are in the page's type: every format spaces
    # all its lines by the large type, also past a page break inside it; a
    # ruler inside the paragraph begins a piece spaced by its own type, and
    # a change of type just before a paragraph's end spaces nothing.  (A
    # keyword command silences the page breaks after it up to a code 42:
    # the [/a10].)
    "mixed-lead": (
        "[ruler left=5 spacing=single right=79 align=left]\n"
        "[hpitch 5]Memo[hpitch 10][/a10] of a paragraph spaced by the large word on its first "
        "line: " + " ".join([LONG] * 24) + "[special 4]After the break in the same "
        "paragraph: " + " ".join([LONG] * 4) + " \\\n"
        "[ruler left=9 spacing=single right=79 align=left]\n"
        "and under the ruler inside it the lines are in the page's type again: "
        + " ".join([LONG] * 12) + "[hpitch 5]\n"
        "[hpitch 10]The next paragraph, in the page's type: " + LONG + "\n", True),
    "spacings": (
        "[ruler left=5 spacing=double right=79 align=left]\n"
        "Double spacing: a paragraph long enough to wrap, " + LONG + "\n"
        "[ruler left=5 spacing=1.5 right=79 align=left]\n"
        "One and a half spacing: a paragraph long enough to wrap, " + LONG + "\n"
        "[ruler left=5 spacing=half right=79 align=left]\n"
        "Half spacing: a paragraph long enough to wrap, " + LONG + "\n"
        "[ruler left=5 spacing=double right=79 align=justify]\n"
        + "".join("Double-spaced line %d of a page that fills.\n" % i for i in range(1, 31)),
        False),
    "page-breaks": (
        "Page one ends here.[special 4][special 4]Page three, after an empty page two.\n"
        "A paragraph that ends in a break.[special 4]\n"
        "The next page starts with this paragraph.\n"
        "[special 4]\n"
        "After a break alone in a paragraph.\n", False),
    # What follows a page break goes on at the left indent of the next page:
    # spaces after the break are not written, a tab is set from that indent,
    # and a break followed by spaces only ends its paragraph's last page.
    "page-break-spaces": (
        "[ruler left=5 spacing=single right=79 align=left tabs=20]\n"
        "Page one ends after a break and a space.[special 4] Page two begins with this.\n"
        "A long line of text that runs on to column sixty-eight of the page[special 4]"
        "[tab]after a tab on page three.\n"
        "Three spaces after this break:[special 4]   page four begins with these words.\n"
        "Spaces alone after a break at the end of a paragraph.[special 4]   \n"
        "The next paragraph begins page five.\n", False),
    "tabs-past-last": (
        "[ruler left=5 spacing=single right=79 align=left tabs=10]\n"
        "a[tab]b[tab]c[tab]d[tab]e[tab]f\n"
        "[ruler left=9 spacing=single right=79 align=left tabs=11]\n"
        "x[tab]y[tab]z[tab]w[tab]v\n"
        "first[tab]second[tab]third words[tab]fourth\n", False),
    "hyphenated": (
        "A much-longer-than-any-line-of-the-page-compound-word-made-of-many-parts-joined-"
        "by-hyphens-throughout-its-length ends this sentence.\n"
        "[ruler left=5 spacing=single right=40 align=left]\n"
        "Under a narrow ruler, a well-known-and-rather-long-compound-of-words breaks.\n",
        False),
    "tab-overflow": (
        "[ruler left=5 spacing=single right=79 align=left tabs=16,R30,D40]\n"
        "this[tab]first[tab]right-aligned-text-too-long\n"
        "abc[tab]def[tab]1[tab]12345678901234567.5\n"
        "one two three four five six seven eight nine ten eleven twelve thirteen "
        "abcdefgh abcdefgh[tab]right-aligned-too-long\n"
        # Text lined up at its end by a right or decimal stop one column
        # after the text before it, then a tab whose text overflows.
        "[ruler left=5 spacing=single right=79 align=left tabs=R12,R30]\n"
        "do[tab]more[tab]words too long to end before the second stop\n"
        "[ruler left=5 spacing=single right=79 align=left tabs=D12,R30]\n"
        "the[tab]out[tab]did meeting meeting more than the stop\n"
        # Text that ends at a decimal stop, one column before the left stop
        # its tab goes to.
        "[ruler left=5 spacing=single right=79 align=left tabs=D29,30,48,R74]\n"
        "office shipment it there[tab]or will up his[tab]new are she then most terms\n"
        # Text too long for the decimal stop one column after the text before.
        "[ruler left=5 spacing=single right=79 align=left tabs=8,D16,27,D37,41,44,51,71]\n"
        "them would[tab]minutes payment summary[tab]man its approval[tab]like or\n", False),
    "attributes-across-tabs": (
        "[ruler left=5 spacing=single right=79 align=left tabs=20,40]\n"
        "[u]Name[tab]underlined across the tab[/u]\n"
        "Name[tab][u]underlined after the tab[/u]\n"
        "[b]Bold[tab][/b]plain[tab][a10]italic[/a10]\n", False),
    # A tab after text in a type other than ten to the inch, whose characters
    # are not a column wide: text at pitch 5 that leaves its right stop no
    # room, text at pitch 15 that ends short of a decimal stop a column count
    # puts behind it, and text at pitch 7 that ends within a column of a stop.
    "tabs-after-other-pitches": (
        "[ruler left=5 spacing=single right=79 align=left tabs=R40]\n"
        "[hpitch 5]client[tab]forecast words\n"
        "[ruler left=5 spacing=single right=79 align=left tabs=D41,65]\n"
        "[hpitch 15]the first words of a line in small type[tab]they ledger and more words\n"
        "[ruler left=5 spacing=single right=79 align=left tabs=15]\n"
        "[hpitch 7]many up[tab]before\n"
        "[hpitch 10]Back to ten pitch.\n", True),
    # A paragraph of seven lines split at the page foot: six on the first
    # page, its last line alone on the next.
    "page-foot": ("".join("Line %d before the long paragraph.\n" % i for i in range(1, 49)) +
                  "The paragraph at the foot of the page: " + LONG + " " + LONG + " " + LONG +
                  " and the last words.\n" +
                  "".join("Line %d after it.\n" % i for i in range(1, 10)), False),
    "long": ("".join("Line %d of a long document.\n" % i for i in range(1, 101)), False),
}



def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    dxwrite = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                           "dxwrite.py")
    for name, (desc, _) in FIXTURES.items():
        subprocess.run([sys.executable, dxwrite, "-o", os.path.join(argv[1], name + ".dx"), "-"],
                       input=desc.encode("utf-8"), check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
