#!/usr/bin/env bash
# Makes the EPUB books the builder's tests read, with pandoc: the same short book as EPUB 3 and
# EPUB 2, with metadata, nested chapters, a footnote, a link between chapters, a link out of the
# book and text in scripts the reader's fonts do not hold. Run it again after changing the text.
set -euo pipefail
cd "$(dirname "$0")"
export SOURCE_DATE_EPOCH=1609459200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/meta.yaml" <<'YAML'
---
title:
- type: main
  text: The Wasteland Road
- type: subtitle
  text: A Short Novel
creator:
- role: author
  text: Ann Author
- role: author
  text: Bob Writer
- role: editor
  text: Ed Itor
identifier:
- scheme: ISBN-13
  text: 978-0-306-40615-7
publisher: Harbour Press
subject: Adventure
lang: en-GB
date: 2021-03-04
...
YAML

cat > "$work/book.md" <<'MD'
# Departure {#departure}

The road was long and dusty.[^dust] See [the arrival](#arrival) for how it ends, or the
[publisher's site](https://example.com/road).

## At the Gate {#gate}

Greek: Καλημέρα. Russian: Привет. Ligature: ﬁne. Dash – and “quotes” stay.

# Arrival {#arrival}

They arrived at last, *tired* and **happy**.

[^dust]: Dust, everywhere dust.
MD

pandoc "$work/meta.yaml" "$work/book.md" -t epub3 --epub-chapter-level=1 -o "$work/epub3.epub"
pandoc "$work/meta.yaml" "$work/book.md" -t epub2 --epub-chapter-level=1 -o "$work/epub2.epub"
# Fixed dates so that the files do not change from one run to the next.
for book in epub3 epub2; do
  rm -rf "$work/$book" && mkdir "$work/$book" && (cd "$work/$book" && unzip -q "../$book.epub")
  find "$work/$book" -exec touch -d 2021-01-01T00:00:00Z {} +
  rm -f "$book.epub"
  (cd "$work/$book" && zip -q -X -0 "$OLDPWD/$book.epub" mimetype &&
     zip -q -X -9 -r "$OLDPWD/$book.epub" . -x mimetype)
done
