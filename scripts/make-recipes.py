#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each BBS's recipe for starting the door, in one place.

README.md, man/doorgame.6 and the command lines the end-to-end tests start the door with
(tests/fixtures/recipes/commands.txt) are made from the table below:

    python3 scripts/make-recipes.py          # rewrites the three files
    python3 scripts/make-recipes.py --check  # exit 1, naming the file, when one differs

Each recipe is what that BBS's own code does when it writes its drop file and starts a
door: its placeholders, the drop file it writes (and which of its lines gives the caller's
time left) and how it hands over the caller.
"""
import re
import sys
import textwrap
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DOOR_DIR = "/srv/bbs/doors/zorvane"
LAUNCHER = DOOR_DIR + "/zorvane.sh"

# kind: "sh" the BBS runs `command` through /bin/sh; "argv" it starts `command` (a list:
# the program, then its arguments) itself.
RECIPES = [
    {
        "id": "synchronet-socket",
        "title": "Synchronet, I/O method Socket",
        "where": "SCFG, External Programs, Online Programs, a new program",
        "settings": [
            ("Start-up Directory", DOOR_DIR),
            ("Command Line", LAUNCHER + " -D %F -N %# -H %H --no-telnet"),
            ("Native Executable", "Yes"),
            ("I/O Method", "Socket"),
            ("BBS Drop File Type", "Door32.sys"),
        ],
        "kind": "sh",
        "command": LAUNCHER + " -D %F -N %# -H %H --no-telnet",
        "text": "`%F` is the drop file's whole path, `%#` the node number, `%H` the caller's "
                "socket. That socket is one Synchronet relays itself, with telnet already "
                "taken off the caller's bytes, so the door must not speak telnet on it "
                "(`--no-telnet`). DOOR32.SYS lines end in LF alone here.",
        "time": "DOOR32.SYS line 9 (minutes)",
    },
    {
        "id": "synchronet-standard",
        "title": "Synchronet, I/O method Standard",
        "where": "as above",
        "settings": [
            ("Start-up Directory", DOOR_DIR),
            ("Command Line", LAUNCHER + " -D %F -N %#"),
            ("Native Executable", "Yes"),
            ("I/O Method", "Standard"),
            ("BBS Drop File Type", "Door32.sys"),
        ],
        "kind": "sh",
        "command": LAUNCHER + " -D %F -N %#",
        "text": "The caller is the pty on standard input, output and error. DOOR32.SYS says "
                "`0` and `-1` (lines 1 and 2) for him, which the door takes as the caller on "
                "that pty, never the operator's console. DOOR.SYS works as well (line 1 "
                "`COM1:` for every caller, the same pty), but it gives the alias on line 10 and "
                "a chat handle on line 36 (see the caller's names above).",
        "time": "DOOR32.SYS line 9 (minutes); DOOR.SYS line 19",
    },
    {
        "id": "enigma-stdio",
        "title": "ENiGMA½, io: stdio",
        "where": "a menu entry of `menu.hjson` with `module: abracadabra`",
        "hjson": [
            "config: {",
            "    name: Zorvane",
            "    dropFileType: DOOR32",
            "    cmd: " + LAUNCHER,
            "    args: [ \"-D\", \"{dropFilePath}\", \"-N\", \"{node}\" ]",
            "    io: stdio",
            "}",
        ],
        "kind": "argv",
        "command": [LAUNCHER, "-D", "{dropFilePath}", "-N", "{node}"],
        "text": "The caller is a pty on standard input and output, without telnet. ENiGMA½ "
                "writes DOOR32.SYS line 1 `2` and line 2 `-1` whatever `io` is: the door takes "
                "the `-1` as the caller on standard input and output. Its `encoding` (cp437 "
                "unless set) must match the door's `--charset` (cp437 unless set).",
        "time": "DOOR32.SYS line 9; its DOOR.SYS always says 256 minutes, so choose `DOOR32`",
    },
    {
        "id": "enigma-socket",
        "title": "ENiGMA½, io: socket",
        "where": "as above",
        "hjson": [
            "config: {",
            "    name: Zorvane",
            "    dropFileType: DOOR32",
            "    cmd: " + LAUNCHER,
            "    args: [ \"-D\", \"{dropFilePath}\", \"-N\", \"{node}\", \"--connect\", "
            "\"{srvPort}\" ]",
            "    io: socket",
            "}",
        ],
        "kind": "argv",
        "command": [LAUNCHER, "-D", "{dropFilePath}", "-N", "{node}", "--connect", "{srvPort}"],
        "text": "ENiGMA½ listens on a loopback port and passes it as `{srvPort}`; "
                "`--connect` makes the door connect to 127.0.0.1 on it and take that as the "
                "caller's line, without telnet.",
        "time": "DOOR32.SYS line 9, as above",
    },
    {
        "id": "wwiv",
        "title": "WWIV 5",
        "where": "the chain editor, `//chainedit`",
        "settings": [
            ("Filename", LAUNCHER + " -D %R -N %N"),
            ("Exec Mode", "STDIO"),
        ],
        "kind": "sh",
        "command": LAUNCHER + " -D %R -N %N",
        "text": "`%R` is the full path of DOOR.SYS (`%D` is DORINFO1.DEF, which the door does "
                "not read; `%E`, DOOR32.SYS, works too), `%N` the instance. WWIV runs the "
                "command through `/bin/sh -c` on a pty and writes the files in lower case, "
                "DOOR.SYS line 1 `COM1` or `COM0` without a colon: both mean the caller on "
                "that pty.",
        "time": "DOOR.SYS line 19 (minutes); DOOR32.SYS line 9 holds seconds there, which "
                "the door reads as such",
    },
    {
        "id": "mystic",
        "title": "Mystic",
        "where": "the menu editor, a command that runs a door with DOOR.SYS",
        "settings": [
            ("Data", LAUNCHER + " -D %Pdoor.sys -N %N"),
        ],
        "kind": "sh",
        "command": LAUNCHER + " -D %Pdoor.sys -N %N",
        "text": "`%P` is the node's temp directory, `%N` the node. Mystic runs the data "
                "through /bin/sh with the caller on standard input and output. Which menu "
                "command of your version writes DOOR.SYS could not be checked (Mystic's code "
                "is not public): see its manual.",
        "time": "DOOR.SYS line 19 (minutes)",
    },
    {
        "id": "talisman",
        "title": "Talisman",
        "where": "a menu command that runs a door script",
        "settings": [
            ("Script", DOOR_DIR + "/talisman.sh"),
        ],
        "kind": "sh",
        "command": DOOR_DIR + "/talisman.sh NODE SOCKET_HANDLE",
        "text": "Talisman runs the script as `talisman.sh NODE SOCKET_HANDLE` and writes "
                "DOOR32.SYS into `temp/NODE/` below its own directory; `talisman.sh` (made by "
                "`--init`) takes it from there, below the directory it is started in "
                "(`TALISMAN_DIR` names another). This could not be checked against Talisman "
                "itself (no public code; one guide, for Windows).",
        "time": "DOOR32.SYS line 9 (minutes)",
    },
]

README_BEGIN = "<!-- recipes: made by scripts/make-recipes.py from its table; edit them there -->"
README_END = "<!-- end of recipes -->"
MAN_BEGIN = '.\\" recipes: made by scripts/make-recipes.py from its table; edit them there'
MAN_END = '.\\" end of recipes'


def readme_part():
    def wrap(text, first="", rest=""):
        # A `code span` is never broken, so that a command line can be copied as it stands.
        parts = text.split("`")
        text = "`".join(p.replace(" ", "\0") if i % 2 else p for i, p in enumerate(parts))
        lines = textwrap.wrap(text, width=95, initial_indent=first, subsequent_indent=rest,
                              break_long_words=False, break_on_hyphens=False)
        return [line.replace("\0", " ") for line in lines]

    out = [README_BEGIN, ""]
    out += wrap("**Per BBS.** Each recipe below is what that BBS writes and how it starts a "
                "door, read from its own code where that is public; the door directory is "
                f"`{DOOR_DIR}` and `zorvane.sh` the launcher `doorgame --init` made there.")
    out.append("")
    for r in RECIPES:
        head = f"- **{r['title']}** ({r['where']}): "
        if "settings" in r:
            head += "; ".join(f"{name} `{value}`" for name, value in r["settings"]) + "."
            out += wrap(head + " " + r["text"] + f" Time left: {r['time']}.", "", "  ")
        else:
            out += wrap(head + "in its `config`:", "", "  ")
            out.append("")
            out.append("  ```hjson")
            out.extend("  " + h for h in r["hjson"])
            out.append("  ```")
            out.append("")
            out += wrap(r["text"] + f" Time left: {r['time']}.", "  ", "  ")
    out.append("")
    out.append(README_END)
    return "\n".join(out) + "\n"


def man_text(text):
    """Markdown-ish text as roff: `code` in bold, minus signs and backslashes escaped."""
    text = text.replace("\\", "\\e").replace("-", "\\-").replace("½", "\\(12")
    parts = text.split("`")
    out = ""
    for i, part in enumerate(parts):
        out += f"\\fB{part}\\fR" if i % 2 else part
    return out


def man_literal(text):
    return text.replace("\\", "\\e").replace("-", "\\-").replace("½", "\\(12")


def man_lines(text):
    """Roff source lines of at most 80 bytes, each sentence on a line of its own."""
    lines = []
    for sentence in re.split(r"(?<=[.]) (?=[A-Z\\])", text):
        lines += textwrap.wrap(sentence, width=80, break_long_words=False, break_on_hyphens=False)
    # A line that began with a dot or an apostrophe would be read as a request.
    return [("\\&" + line) if line[:1] in ".'" else line for line in lines]


def man_part():
    out = [MAN_BEGIN]
    for r in RECIPES:
        out.append(".SS " + man_literal(r["title"]))
        out.append(man_text(r["where"][0].upper() + r["where"][1:]) + ":")
        out.append(".PP")
        out.append(".nf")
        out.append(".RS")
        if "settings" in r:
            out.extend(man_literal(f"{name}: {value}") for name, value in r["settings"])
        else:
            out.extend(man_literal(h) for h in r["hjson"])
        out.append(".RE")
        out.append(".fi")
        out.append(".PP")
        out.extend(man_lines(man_text(r["text"])))
        out.extend(man_lines("Time left: " + man_text(r["time"]) + "."))
    out.append(MAN_END)
    return "\n".join(out) + "\n"


def commands_part():
    out = ["# id<TAB>kind<TAB>command: made by scripts/make-recipes.py; edit it there.",
           "# kind sh: the BBS runs the command through /bin/sh; argv: it starts the words "
           "(separated by TAB) itself."]
    for r in RECIPES:
        command = r["command"] if r["kind"] == "sh" else "\t".join(r["command"])
        out.append(f"{r['id']}\t{r['kind']}\t{command}")
    return "\n".join(out) + "\n"


def replace_between(text, begin, end, part, name):
    start = text.find(begin)
    stop = text.find(end)
    if start < 0 or stop < 0:
        sys.exit(f"{name}: the recipe markers are missing")
    stop = text.find("\n", stop) + 1
    return text[:start] + part + text[stop:]


def main():
    check = "--check" in sys.argv[1:]
    targets = {
        ROOT / "README.md": lambda t: replace_between(t, README_BEGIN, README_END, readme_part(),
                                                      "README.md"),
        ROOT / "man/doorgame.6": lambda t: replace_between(t, MAN_BEGIN, MAN_END, man_part(),
                                                           "man/doorgame.6"),
        ROOT / "tests/fixtures/recipes/commands.txt": lambda t: commands_part(),
    }
    stale = []
    for path, make in targets.items():
        old = path.read_text(encoding="utf-8") if path.exists() else ""
        new = make(old)
        if new == old:
            continue
        if check:
            stale.append(str(path.relative_to(ROOT)))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(new, encoding="utf-8")
    if stale:
        print("not as scripts/make-recipes.py makes them: " + ", ".join(stale)
              + " (run python3 scripts/make-recipes.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
