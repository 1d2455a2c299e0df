"""A tmux pane captured with its escapes (capture-pane -e) read back as
cells: each character with its foreground, background and blink."""
import collections
import re

Cell = collections.namedtuple("Cell", "char fg bg blink")

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_CSI = re.compile(r"\x1b\[[0-?]*[ -/]*[@-~]")
# The first parameter of each run of eight colours: what it sets, from which colour.
_COLOUR_RANGES = {30: ("fg", 0), 90: ("fg", 8), 40: ("bg", 0), 100: ("bg", 8)}


def cells(lines):
    """Rows of Cell from escaped capture lines. Colours are the terminal's
    numbers (0-15, or 16-255 from 38;5;N), None for its default; bold makes
    colours 0-7 their bright forms, as on eight-colour terminals. tmux carries
    the rendition from one line to the next."""
    state = {"fg": None, "bg": None, "blink": False, "bold": False}
    return [_row(line, state) for line in lines]


def pc_colour(ansi):
    """A terminal colour number (0-15) as the PC's: red and blue bits swapped.
    None and the 256-colour numbers stay as they are."""
    if ansi is None or ansi > 15:
        return ansi
    base = ansi & 7
    return (ansi & 8) | ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2)


def _row(line, state):
    row = []
    pos = 0
    while pos < len(line):
        if line[pos] != "\x1b":
            fg = state["fg"]
            if state["bold"] and fg is not None and fg < 8:
                fg += 8
            row.append(Cell(line[pos], fg, state["bg"], state["blink"]))
            pos += 1
            continue
        m = _SGR.match(line, pos)
        if m:
            _apply(m.group(1), state)
            pos = m.end()
            continue
        m = _CSI.match(line, pos)
        if m:
            pos = m.end()
        elif line[pos + 1:pos + 2] in ("(", ")"):  # a character set: ESC ( B
            pos += 3
        else:  # ESC = and the like
            pos += 2
    return row


def _apply(text, state):
    params = [int(p) if p else 0 for p in re.split("[;:]", text)]
    i = 0
    while i < len(params):
        p = params[i]
        if p == 0:
            state.update(fg=None, bg=None, blink=False, bold=False)
        elif p == 1:
            state["bold"] = True
        elif p == 22:
            state["bold"] = False
        elif p == 5:
            state["blink"] = True
        elif p == 25:
            state["blink"] = False
        elif p - p % 10 in _COLOUR_RANGES and p % 10 < 8:
            which, base = _COLOUR_RANGES[p - p % 10]
            state[which] = base + p % 10
        elif p in (39, 49):
            state["fg" if p == 39 else "bg"] = None
        elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
            state["fg" if p == 38 else "bg"] = params[i + 2]
            i += 2
        elif p in (38, 48) and i + 1 < len(params) and params[i + 1] == 2:
            i += 4  # a direct colour: not one the programs use
        i += 1
