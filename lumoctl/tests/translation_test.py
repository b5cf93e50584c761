#!/usr/bin/env python3
"""lumoctl in the user's language, run as the program it is: its help, a failing command and a
command line it cannot parse in German; a text without a translation in English; and damaged or
hostile catalogues, installed beside a copy of lumoctl, refused with a note while every text stays
English.

Usage: translation_test.py LUMOCTL MSGFMT"""
import os
import shutil
import subprocess
import sys
import tempfile

LUMOCTL, MSGFMT = sys.argv[1], sys.argv[2]
failures = []


def run(program, *arguments, **environment):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work}
    env.update(environment)
    try:
        done = subprocess.run([program, *arguments], env=env, capture_output=True, text=True,
                              errors="replace", timeout=30)
    except subprocess.TimeoutExpired:
        return "still running after 30 seconds", "", ""
    return done.returncode, done.stdout, done.stderr


def check(what, condition, output=""):
    if not condition:
        failures.append(f"{what}\n{output}")


def compile_catalogue(po_text, mo_path):
    os.makedirs(os.path.dirname(mo_path), exist_ok=True)
    po_path = mo_path + ".po"
    with open(po_path, "w", encoding="utf-8") as po:
        po.write(po_text)
    subprocess.run([MSGFMT, "-o", mo_path, po_path], check=True, capture_output=True)
    os.remove(po_path)


HEADER = ('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
          '"Plural-Forms: {plural}\\n"\n\n')


def catalogue(entries, plural="nplurals=2; plural=(n != 1);"):
    text = HEADER.format(plural=plural)
    for original, translation in entries:
        text += f'msgid "{original}"\nmsgstr "{translation}"\n\n'
    return text


def installed_copy(name):
    """A copy of lumoctl in PREFIX/bin, so that it takes its catalogues from PREFIX/share/locale."""
    prefix = os.path.join(work, name)
    os.makedirs(os.path.join(prefix, "bin"))
    program = os.path.join(prefix, "bin", "lumoctl")
    shutil.copy(LUMOCTL, program)
    return program, os.path.join(prefix, "share", "locale")


def german_everywhere():
    settings = os.path.join(work, "settings.ini")
    for environment in ({"LANGUAGE": "de", "LANG": "C"},
                        {"LC_ALL": "de_DE.UTF-8"},
                        {"LANGUAGE": "fr:de", "LANG": "de_DE.UTF-8"}):
        code, out, err = run(LUMOCTL, "--help", **environment)
        check(f"--help in German with {environment}",
              code == 0 and "Unterbefehle:" in out and "Diese Hilfe ausgeben und beenden" in out,
              out + err)

    code, out, err = run(LUMOCTL, "--settings", settings, "device", "set-time", "--now",
                         "2026-01-01", "10:00:00", LANGUAGE="de", LANG="C")
    check("a failing command fails in German",
          code == 1 and "lumoctl: --now nimmt kein Datum und keine Uhrzeit" in err, err)

    parse_errors = (
        (["version", "bogus"], "Dieses Argument war nicht erwartet: bogus",
         "This argument was not expected: bogus"),
        (["library", "delete"], "INDEX ist erforderlich.", "INDEX is required."),
        (["--speed", "fast", "device", "info"], "fast ist kein Wert, den --speed annimmt.",
         "fast is not a value that --speed takes."),
        ([], "Ein Befehl ist erforderlich.", "A command is required."),
    )
    for arguments, german, english in parse_errors:
        code, out, err = run(LUMOCTL, *arguments, LANGUAGE="de", LANG="C")
        check(f"a command line that cannot be parsed is told in German: {arguments}",
              code != 0 and german in err and "Mehr dazu mit --help." in err, err)
        code, out, err = run(LUMOCTL, *arguments, LANG="C")
        check(f"and in English: {arguments}",
              code != 0 and english in err and "Run with --help" in err, err)

    for environment in ({"LANGUAGE": "fr", "LANG": "C"}, {"LANG": "C"}, {}):
        code, out, err = run(LUMOCTL, "--help", **environment)
        check(f"--help in English with {environment}",
              code == 0 and "Subcommands:" in out and "Print this help message and exit" in out,
              out + err)


def untranslated_text_stays_english():
    program, locale = installed_copy("partial")
    compile_catalogue(catalogue([("Print this help message and exit", "Hilfe zeigen")]),
                      os.path.join(locale, "de", "LC_MESSAGES", "lumoshelf.mo"))
    code, out, err = run(program, "--help", LANGUAGE="de", LANG="C")
    check("a catalogue's text in German and the rest in English",
          code == 0 and "Hilfe zeigen" in out and "Subcommands:" in out and err == "", out + err)


def damaged_catalogues_are_refused():
    sound = catalogue([("Subcommands", "UNTERBEFEHLE-AUS-DEM-KATALOG")])
    broken = {
        "escape": catalogue([("Subcommands", "\\033]0;owned\\007\\033[2J")]),
        "remainder by zero": catalogue([("Subcommands", "X")], "nplurals=2; plural=n%0;"),
        "division": catalogue([("Subcommands", "X")], "nplurals=2; plural=n/(n-n);"),
    }
    for name, text in broken.items():
        program, locale = installed_copy(name.replace(" ", "_"))
        compile_catalogue(text, os.path.join(locale, "de", "LC_MESSAGES", "lumoshelf.mo"))
        code, out, err = run(program, "--help", LANGUAGE="de", LANG="C")
        check(f"a catalogue with {name} is refused",
              code == 0 and "Subcommands:" in out and "translation catalogue" in err
              and "\033" not in out, out + err)

    program, locale = installed_copy("damaged")
    mo = os.path.join(locale, "de_DE", "LC_MESSAGES", "lumoshelf.mo")
    compile_catalogue(sound, mo)
    with open(mo, "rb") as whole:
        data = bytearray(whole.read())
    # Every slot of the hash table taken: gettext would search it for ever.
    slots = int.from_bytes(data[20:24], "little")
    table = int.from_bytes(data[24:28], "little")
    for slot in range(slots):
        data[table + 4 * slot:table + 4 * slot + 4] = (1).to_bytes(4, "little")
    for name, damaged in (("a full hash table", data), ("a cut file", data[:40]),
                          ("offsets past the end", data[:12] + b"\xff\xff\xff\x7f" + data[16:])):
        with open(mo, "wb") as out_file:
            out_file.write(damaged)
        code, out, err = run(program, "--help", LANGUAGE="de_DE", LANG="C")
        check(f"a catalogue with {name} is refused",
              code == 0 and "Subcommands:" in out and "translation catalogue" in err, out + err)


def languages_outside_the_catalogue_folder_are_ignored():
    program, locale = installed_copy("outside")
    os.makedirs(locale)
    evil = os.path.join(work, "evil")
    compile_catalogue(catalogue([("Subcommands", "EVIL")]),
                      os.path.join(evil, "LC_MESSAGES", "lumoshelf.mo"))
    language = os.path.relpath(evil, locale)
    for environment in ({"LANGUAGE": language, "LANG": "C"},
                        {"LANGUAGE": language + ":de", "LANG": "C"},
                        {"LC_ALL": language}):
        code, out, err = run(program, "--help", **environment)
        check(f"no catalogue from outside with {environment}",
              code == 0 and "EVIL" not in out and "Subcommands:" in out, out + err)


with tempfile.TemporaryDirectory() as work:
    german_everywhere()
    untranslated_text_stays_english()
    damaged_catalogues_are_refused()
    languages_outside_the_catalogue_folder_are_ignored()

for failure in failures:
    print("FAILED:", failure, file=sys.stderr)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
