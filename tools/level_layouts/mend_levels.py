#!/usr/bin/env python3
"""Mends the level layouts of gamedata/manifest.json in place so that the
plain hero can play them (the generator's level check walks them):

- water rests on a floor: a pool that reached the room's bottom gets one;
- a moving platform over a pit shuttles in the pit, level with the ground,
  between the pit's sides; one elsewhere gets a wall at each end of its run
  and goes up to the room's top row, where no jump meets its walls;
- the special coins hang one jump above the ground;
- the costume pickups hang there too, clear of the walking hero's head, so
  that a player takes a costume by jumping for it or leaves it by walking on;
- the water levels hold the marine kinds in their pools ('M', 'S', 'C', or
  'Y', 'Q', 'J' in water without its animated picture):
  marine enemies hurt from every side, so none floats where the hero walks.

Run it again on mended layouts and nothing changes. Only the grid rows of the
non-boss level rooms are rewritten; the rest of the file is left as it is.
"""
import json
import re
import sys

MANIFEST = sys.argv[1] if len(sys.argv) > 1 else "gamedata/manifest.json"
WATER = set("~wWMSCYQJ")
# The marine kinds in a cell of animated water, and in one of plain water.
MARINE = {"w": {"m": "M", "s": "S", "c": "C"}, "W": {"m": "Y", "s": "Q", "c": "J"}}
SOLID = "#"


def checked(name):
    m = re.fullmatch(r"room_level(\d{1,2})", name)
    return m is not None and 1 <= int(m.group(1)) <= 49 and int(m.group(1)) % 10 != 0


def put(grid, r, c, ch):
    grid[r] = grid[r][:c] + ch + grid[r][c + 1:]


def open_column(grid, c, top):
    return all(grid[r][c] == " " for r in range(top, len(grid)))


def ground_row(grid, c):
    """The top row of the ground in column c: the solid run resting on the room's bottom."""
    r = len(grid) - 1
    if grid[r][c] != SOLID:
        return None
    while r - 1 >= 0 and grid[r - 1][c] == SOLID:
        r -= 1
    return r


def mend_pools(grid):
    last = len(grid) - 1
    for c, ch in enumerate(grid[last]):
        if ch in WATER:
            put(grid, last, c, SOLID)


def mend_moving_platforms(grid):
    rows, cols = len(grid), len(grid[0])
    for r in range(rows):
        for c in range(cols):
            if grid[r][c] != ">":
                continue
            # A pit close below: columns open from the ground's top row down.
            pit = None
            for p in sorted(range(max(0, c - 4), min(cols, c + 5)), key=lambda p: abs(p - c)):
                left = p - 1
                while left >= 0 and grid[r + 1][left] != SOLID and ground_row(grid, left) is None:
                    left -= 1
                g = ground_row(grid, left) if left >= 0 else None
                if g is not None and g > r and open_column(grid, p, g):
                    a = p
                    while a - 1 >= 0 and open_column(grid, a - 1, g):
                        a -= 1
                    b = p
                    while b + 1 < cols and open_column(grid, b + 1, g):
                        b += 1
                    if a - 1 >= 0 and b + 1 < cols and grid[g][a - 1] == SOLID and grid[g][b + 1] == SOLID:
                        pit = (g, a, b)
                        break
            if pit is not None:
                g, a, b = pit
                put(grid, r, c, " ")
                put(grid, g, a, ">")
                continue
            # Elsewhere: a run of six cells with a wall at each end.
            left, right = c - 2, c + 5
            if left >= 0 and right < cols and all(grid[r][s] in " >" for s in range(left, right + 1)):
                put(grid, r, left, SOLID)
                put(grid, r, right, SOLID)


def lift_shuttles(grid):
    """A moving platform that ferries nothing (a '>' between the two walls of its
    run, above the ground) goes up to the room's top row with its walls, out of
    the way of every jump from the ground, a costume's included."""
    cols = len(grid[0])
    for r in range(1, len(grid)):
        for c in range(2, cols - 5):
            if grid[r][c] == ">" and grid[r][c - 2] == SOLID and grid[r][c + 5] == SOLID and \
                    all(grid[r][s] == " " for s in (c - 1, c + 1, c + 2, c + 3, c + 4)) and \
                    all(grid[0][s] == " " for s in range(c - 2, c + 6)):
                for s, ch in ((c - 2, SOLID), (c, ">"), (c + 5, SOLID)):
                    put(grid, r, s, " ")
                    put(grid, 0, s, ch)


def mend_special_coins(grid):
    rows, cols = len(grid), len(grid[0])
    for r in range(rows):
        for c in range(cols):
            ch = grid[r][c]
            if ch not in "123":
                continue
            g = ground_row(grid, c)
            if g is not None and r == g - 2:
                continue  # already in place
            for p in sorted(range(max(0, c - 4), min(cols, c + 5)), key=lambda p: abs(p - c)):
                g = ground_row(grid, p)
                if g is None or g < 3:
                    continue
                target = g - 2
                if grid[target][p] == " " and grid[g - 1][p] not in "@KE":
                    put(grid, r, c, " ")
                    put(grid, target, p, ch)
                    break


def lift_power_ups(grid):
    """A costume pickup resting on the ground goes up a row: the hero walks under it."""
    rows, cols = len(grid), len(grid[0])
    for r in range(rows):
        for c in range(cols):
            if grid[r][c] not in "PTBU":
                continue
            g = ground_row(grid, c)
            if g is not None and r == g - 1 and g >= 3 and grid[g - 2][c] == " ":
                put(grid, g - 2, c, grid[r][c])
                put(grid, r, c, " ")


def add_marine_kinds(grid, number):
    """Water levels: the deep pools get a marine chaser and a smart marine enemy in turn."""
    if any(k in "".join(grid) for k in "SCQJ"):
        return
    rows, cols = len(grid), len(grid[0])
    pools = []
    for c in range(cols):
        depth = [r for r in range(rows) if grid[r][c] in "wWMY"]
        if len(depth) >= 2 and (not pools or pools[-1][-1] != c - 1):
            pools.append([c])
        elif len(depth) >= 2:
            pools[-1].append(c)
    for i, pool in enumerate(pools):
        c = pool[len(pool) // 2]
        r = [r for r in range(rows) if grid[r][c] in "wW"][1]
        put(grid, r, c, MARINE[grid[r][c]]["sc"[(i + number) % 2]])


def move_marine_into_pools(grid):
    """Every marine enemy on land ('m') goes into a pool, below the surface, pools taken in turn."""
    rows, cols = len(grid), len(grid[0])
    places = []
    for c in range(cols):
        for r in range(1, rows):
            if grid[r][c] in "wW" and grid[r - 1][c] in WATER and (r + 1 < rows and grid[r + 1][c] in WATER):
                places.append((r, c))
    # One place per pool column in turn, spread along the level.
    used = set()
    land = [(r, c) for r in range(rows) for c in range(cols) if grid[r][c] == "m"]
    for r, c in land:
        free = [p for p in places if p not in used and p[1] not in {q[1] for q in used}]
        if not free:
            free = [p for p in places if p not in used]
        if not free:
            return
        target = min(free, key=lambda p: abs(p[1] - c))
        used.add(target)
        put(grid, r, c, " ")
        put(grid, target[0], target[1], MARINE[grid[target[0]][target[1]]]["m"])


def mend(name, grid):
    number = int(name[len("room_level"):])
    grid = list(grid)
    mend_pools(grid)
    mend_moving_platforms(grid)
    lift_shuttles(grid)
    mend_special_coins(grid)
    lift_power_ups(grid)
    if 21 <= number <= 29:
        add_marine_kinds(grid, number)
    move_marine_into_pools(grid)
    return grid


def main():
    text = open(MANIFEST, encoding="utf-8").read()
    manifest = json.loads(text)
    lines = text.split("\n")
    changed = 0
    for room in manifest["rooms"]:
        if not checked(room["name"]) or "layout" not in room:
            continue
        old = room["layout"]["grid"]
        new = mend(room["name"], old)
        if new == old:
            continue
        start = next(i for i, l in enumerate(lines) if l.strip() == '"name": "%s",' % room["name"])
        at = next(i for i in range(start, len(lines)) if '"grid": [' in lines[i])
        for k, (o, n) in enumerate(zip(old, new)):
            line = lines[at + 1 + k]
            assert json.dumps(o) in line, (room["name"], k)
            lines[at + 1 + k] = line.replace(json.dumps(o), json.dumps(n))
        changed += 1
    open(MANIFEST, "w", encoding="utf-8").write("\n".join(lines))
    print("mended %d level layouts" % changed)


if __name__ == "__main__":
    main()
