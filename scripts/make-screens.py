#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the game's screens into share/: zorvane1.scr (the opening screen), zorvane2.scr (the
board) and zorvane.hlp (the rules). The files are code page 437 with ANSI colour and CR LF line
ends; run this script again after changing a screen here and commit what it writes.

Markup in the texts below: {R} {G} {Y} {M} {C} {W} are the game's bright colours, {B} bright
blue, {N} back to plain colour.
"""
import pathlib
import re

SHARE = pathlib.Path(__file__).resolve().parent.parent / "share"
ESC = "\x1b"
COLOURS = {"R": "1;31", "G": "1;32", "Y": "1;33", "B": "1;34", "M": "1;35", "C": "1;36",
           "W": "1;37", "N": "0"}
WIDTH = 79  # nothing may reach column 80, where a caller's terminal wraps


def ansi(markup: str) -> str:
    return re.sub(r"\{([A-Z])\}", lambda m: f"{ESC}[{COLOURS[m.group(1)]}m", markup)


def visible_len(markup: str) -> int:
    return len(re.sub(r"\{[A-Z]\}", "", markup))


def centred(markup: str) -> str:
    return " " * ((WIDTH - visible_len(markup)) // 2) + markup


def write_screen(name: str, lines: list[str]) -> None:
    data = b""
    for line in lines:
        assert visible_len(line) <= WIDTH, f"{name}: line too wide: {line!r}"
        encoded = ansi(line).encode("cp437")
        assert len(encoded) <= 255, f"{name}: line longer than the game reads: {line!r}"
        data += encoded + b"\r\n"
    (SHARE / name).write_bytes(data)


def half_blocks(rows: list[str]) -> list[str]:
    """Pixel rows ('#' set) to text rows: two pixel rows share one cell as upper and lower
    half, so a pixel is about square on an 80x25 screen."""
    out = []
    for top, bottom in zip(rows[0::2], rows[1::2]):
        cells = {("#", "#"): "\u2588", ("#", "."): "\u2580", (".", "#"): "\u2584",
                 (".", "."): " "}
        out.append("".join(cells[(t, b)] for t, b in zip(top, bottom)))
    return out


# The board's figures: six pixel rows make the three text rows 2 to 4. Figure 1 is five
# columns wide (columns 7-11), the others four.
FIGURES = {
    1: ["..#..", ".##..", "..#..", "..#..", "..#..", ".###."],
    2: ["####", "...#", "...#", "####", "#...", "####"],
    3: ["####", "...#", "...#", ".###", "...#", "####"],
    4: ["#..#", "#..#", "#..#", "####", "...#", "...#"],
    5: ["####", "#...", "#...", "####", "...#", "####"],
    6: ["####", "#...", "#...", "####", "#..#", "####"],
    7: ["####", "...#", "...#", "...#", "...#", "...#"],
    8: ["####", "#..#", "#..#", "####", "#..#", "####"],
    9: ["####", "#..#", "#..#", "####", "...#", "####"],
}
FIGURE_COLUMN = {1: 7, 2: 16, 3: 24, 4: 32, 5: 40, 6: 48, 7: 56, 8: 64, 9: 72}


def board() -> list[str]:
    title = " Z O R V A N E "
    inner = 75  # columns 4 to 78 between the corners at 3 and 79
    left = (inner - len(title)) // 2
    lines = [
        "  {C}\u2554" + "\u2550" * left + "{Y}" + title + "{C}"
        + "\u2550" * (inner - left - len(title)) + "\u2557"
    ]
    figure_rows = {n: half_blocks(rows) for n, rows in FIGURES.items()}
    for r in range(3):
        row = [" "] * 80
        for n, col in FIGURE_COLUMN.items():
            for i, ch in enumerate(figure_rows[n][r]):
                row[col - 1 + i] = ch
        body = "".join(row[3:78])
        lines.append("  {C}\u2551{Y}" + body + "{C}\u2551")
    lines.append("  {C}\u255a" + "\u2550" * inner + "\u255d")
    lines.append("")
    lines.append(centred("{G}Strike out open numbers that add up to the roll of the dice"))
    lines.append("")
    # The dice table: a frame from column 22 to 60 around the two die boxes the game draws
    # (columns 25-37 and 45-57, rows 10 to 16); its inside stays blank.
    lines.append(" " * 21 + "{B}\u250c" + "\u2500" * 37 + "\u2510")
    legend = {
        11: "{W}SCORING",
        12: "{Y}Number struck  {C}+10",
        13: "{Y}Cleared board  {C}500",
        14: "{Y}Open at quit   {C}-10",
    }
    for row in range(10, 17):
        text = legend.get(row, "")
        pad = 20 - visible_len(text)
        # A plus sign between the dice, in the gap of columns 38 to 44.
        inside = " " * 37 if row != 13 else " " * 18 + "{W}+{B}" + " " * 18
        lines.append("  " + text + " " * (pad - 1) + "{B}\u2502" + inside + "\u2502")
    lines.append(" " * 21 + "{B}\u2514" + "\u2500" * 37 + "\u2518")
    # The die boxes are drawn without a colour of their own: they take the colour left here.
    lines[-1] += "{N}{W}"
    return lines


# The opening screen's title: ten pixel rows, five text rows.
LETTERS = {
    "Z": ["########", "########", ".....###", "....###.", "...###..",
          "..###...", ".###....", "###.....", "########", "########"],
    "O": [".######.", "########", "###..###", "##....##", "##....##",
          "##....##", "##....##", "###..###", "########", ".######."],
    "R": ["#######.", "########", "##....##", "##....##", "########",
          "#######.", "##..###.", "##...###", "##....##", "##....##"],
    "V": ["##....##", "##....##", "##....##", "##....##", "###..###",
          ".##..##.", ".######.", "..####..", "..####..", "...##..."],
    "A": ["..####..", ".######.", "###..###", "##....##", "##....##",
          "########", "########", "##....##", "##....##", "##....##"],
    "N": ["###...##", "####..##", "#####.##", "##.##.##", "##.##.##",
          "##..####", "##..####", "##...###", "##....##", "##....##"],
    "E": ["########", "########", "##......", "##......", "######..",
          "######..", "##......", "##......", "########", "########"],
}


def opening() -> list[str]:
    word = "ZORVANE"
    pixel_rows = ["..".join(LETTERS[c][r] for c in word) for r in range(10)]
    text_rows = half_blocks(pixel_rows)
    shades = ["{W}", "{Y}", "{Y}", "{R}", "{R}"]
    margin = " " * ((WIDTH - len(text_rows[0])) // 2)
    lines = [f"{ESC}[2J{ESC}[1;1H"]
    lines += [margin + shade + row for shade, row in zip(shades, text_rows)]
    lines.append("")
    lines.append(centred("{C}Two dice, nine numbers and one board to clear"))
    lines.append("")
    dice = "  ".join("{B}[{Y}" + str(n) + "{B}]" for n in range(1, 10))
    lines.append(centred(dice))
    lines[-1] += "{N}"
    return lines


def help_screen() -> list[str]:
    rule = "\u2550" * 24
    return [
        centred("{C}" + rule + "{Y}  How to play  {C}" + rule),
        "",
        " {W}The board holds the numbers {Y}1{W} to {Y}9{W}, and two dice are rolled for you.",
        " {W}Strike out open numbers, one at a time, that use up the roll {Y}exactly{W}:",
        " {W}a roll of {Y}3{W} and {Y}4{W} may be struck as {Y}7{W}, as {Y}3{W} then {Y}4{W},"
        " as {Y}2{W} then {Y}5{W}, or as {Y}1{W}, {Y}2{W}, {Y}4{W}.",
        " {W}The {Y}Left{W} figure beside the dice shows what remains of the roll; a number",
        " {W}bigger than that is not taken. Once the roll is used up, the dice roll again.",
        " {W}Strike all nine numbers to clear the board and win. When no open number",
        " {W}fits what is left you cannot move, and the only way out is to quit.",
        "",
        " {C}1{W} to {C}9{W}  strike that number   {C}R{W}  redisplay the screen"
        "   {C}Q{W} or {C}0{W}  quit the game",
        "",
        " {M}Scoring",
        " {G}  Every number struck out ..........  {Y}10{G} points",
        " {G}  A cleared board .................. {Y}500{G} points, in place of the strikes",
        " {G}  A game you quit keeps its strike points but loses {Y}10{G} for every number",
        " {G}  still open: quitting with six struck gives {Y}60{G} - {Y}30{G} = {Y}30{G} points.",
        "",
        " {R}Your SYSOP sets how many games you may play in one visit and how many",
        " {R}visits a day you may play.{N}",
    ]


def main() -> None:
    write_screen("zorvane1.scr", opening())
    write_screen("zorvane2.scr", board())
    write_screen("zorvane.hlp", help_screen())


if __name__ == "__main__":
    main()
