#!/usr/bin/env bash
# Makes the demo's files in DEMO_DIR, each only when it is not there yet: a settings file whose
# COM1 is DEMO_DIR/reader-tty, five demo editions in the library's auto-add folder, the simulated
# reader's flash with two of them and their markups, and a reader software package for the
# update server.
#   scripts/demo_library.sh DEMO_DIR LUMOCTL
set -euo pipefail

demo=$1
lumoctl=$2
library=$demo/library
settings=$demo/settings.ini

mkdir -p "$library/Books" "$library/AutoAdd" "$demo/flash" "$demo/pages" "$demo/packages"
if [[ ! -f $settings ]]; then
  cat > "$settings" <<SETTINGS
[Data Locations]
LibraryDir=$library
LibraryFile=library.lxl
BookDir=$library/Books
AutoAddDir=$library/AutoAdd
[DataComm]
ComPort=COM1
COM1=$demo/reader-tty
SETTINGS
fi

# Demo editions go into the auto-add folder once, when the library is new; the program (or
# lumoctl) takes them from there into the book folder.
if [[ ! -f $library/library.lxl ]]; then
  while IFS='|' read -r file title author genre owner first_line; do
    page=$demo/pages/$file.html
    printf '<html><head><title>%s</title></head><body><h1>%s</h1><p>%s</p></body></html>\n' \
      "$title" "$title" "$first_line" > "$page"
    "$lumoctl" edition pack -o "$library/AutoAdd/$file.lx" --title "$title" --author "$author" \
      --genre "$genre" --username "$owner" --url "ebook:demo-$file" "$page"
  done <<'EDITIONS'
emma|Emma|Jane Austen|Fiction|demo|Emma Woodhouse, handsome, clever, and rich...
persuasion|Persuasion|Jane Austen|Fiction|demo|Sir Walter Elliot, of Kellynch Hall...
hard-times|Hard Times|Charles Dickens|Fiction|demo|Now, what I want is, Facts.
time-machine|The Time Machine|H. G. Wells|Science Fiction|demo|The Time Traveller was expounding a recondite matter to us.
walden|Walden|Henry David Thoreau|Essays|[none]|When I wrote the following pages, or rather the bulk of them...
EDITIONS
fi

# The simulated reader starts with two of the demo editions on its flash, under the names the
# library gives them ("demo-NAME.lx", from their addresses "ebook:demo-NAME"), as the program
# itself sends titles: markups are named after their edition, and only so do the reader's
# markups belong to the library's titles. Emma comes with annotations and a note.
if [[ -z "$(ls -A "$demo/flash")" ]]; then
  for file in emma walden; do
    [[ -f $library/AutoAdd/$file.lx ]] && cp "$library/AutoAdd/$file.lx" "$demo/flash/demo-$file.lx"
  done
  if [[ -f $demo/flash/demo-emma.lx ]]; then
    printf 'Chapter 1: "handsome, clever, and rich": a heroine whom no one but myself will much like.\n' \
      > "$demo/flash/demo-emma.la"
    printf 'Read the Box Hill chapter again before the reading group.\n' > "$demo/flash/demo-emma.ln"
  fi
fi

# The update server offers one package newer than the simulated reader's own software
# (001.024); the simulated reader takes on its version when it receives it.
if [[ ! -f $demo/packages/demo-001.025.lx ]]; then
  printf 'demo reader software 001.025\n' > "$demo/packages/kernel"
  "$lumoctl" package make -o "$demo/packages/demo-001.025.lx" --version 001.025-RM-025-R \
    "kernel=$demo/packages/kernel"
  rm -f "$demo/packages/kernel"
fi
