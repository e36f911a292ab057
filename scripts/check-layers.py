#!/usr/bin/python3
"""Checks that includes follow the declared layers of layers.txt.

A source file may include headers of its own layer and of the layers below it, never of a
layer above. Names on one line of layers.txt are peers: they may include each other, but no
cycle may run between them. The check covers the top-level libraries ([libraries]) and the
rooms of the application below Zeduv/ ([Zeduv]); tests and benchmarks are not read.

Usage: check-layers.py [SOURCE_ROOT]   (default: the folder above this script)
Exit status 0 when every include keeps to the order, 1 otherwise; each offending include is
printed as path:line.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = (".cpp", ".cc", ".h", ".hpp", ".inl")


def read_order(path):
    """{section: [[names of level 0], [names of level 1], ...]} from layers.txt."""
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], [])
            elif current is None:
                raise ValueError(f"{path}:{number}: a level before any [section]")
            else:
                current.append(line.split())
    return sections


def level_map(levels):
    return {name: index for index, names in enumerate(levels) for name in names}


def sources(folder):
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(top, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


class Check:
    def __init__(self, root):
        self.root = root
        self.problems = []
        self.edges = {}  # (section, from, to) -> first "path:line"

    def where(self, path, number):
        return f"{os.path.relpath(path, self.root)}:{number}"

    def scan(self, section, levels, unit_of_file, unit_of_include):
        """unit_of_file(relative path) and unit_of_include(include text) name a unit or None."""
        order = level_map(levels)
        for folder in self.folders(section, levels):
            for path in sources(folder):
                relative = os.path.relpath(path, self.root)
                unit = unit_of_file(relative)
                if unit is None:
                    continue
                if unit not in order:
                    self.problems.append(f"{relative}: '{unit}' is not in the declared order of [{section}]")
                    continue
                for number, text in includes(path):
                    target = unit_of_include(text)
                    if target is None or target == unit:
                        continue
                    if target not in order:
                        self.problems.append(f"{self.where(path, number)}: includes \"{text}\": "
                                             f"'{target}' is not in the declared order of [{section}]")
                    elif order[target] > order[unit]:
                        self.problems.append(f"{self.where(path, number)}: includes \"{text}\": "
                                             f"'{unit}' may not include '{target}', which lies above it")
                    self.edges.setdefault((section, unit, target), self.where(path, number))

    def folders(self, section, levels):
        if section == "libraries":
            return [os.path.join(self.root, n) for names in levels for n in names]
        return [os.path.join(self.root, section)]

    def cycles(self):
        graph = {}
        for (section, a, b) in self.edges:
            graph.setdefault((section, a), set()).add((section, b))
        for component in strongly_connected(graph):
            if len(component) < 2:
                continue
            members = sorted(component)
            section = members[0][0]
            names = " <-> ".join(name for _, name in members)
            lines = [f"cycle in [{section}]: {names}"]
            for (s, a, b), where in sorted(self.edges.items()):
                if (s, a) in component and (s, b) in component:
                    lines.append(f"  {where}: '{a}' includes '{b}'")
            self.problems.append("\n".join(lines))


def strongly_connected(graph):
    """Tarjan's components over {node: {successors}}."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(graph.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = set()
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.add(top)
                if top == node:
                    break
            result.append(component)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return result


def first_part(path):
    return path.split("/", 1)[0] if "/" in path else None


def run(root, order_path):
    sections = read_order(order_path)
    check = Check(root)
    libraries = sections.get("libraries", [])
    check.scan("libraries", libraries, first_part,
               lambda text: first_part(text) if first_part(text) in level_map(libraries) else None)
    for section, levels in sections.items():
        if section == "libraries":
            continue

        def room_of_file(relative, prefix=section + "/"):
            rest = relative[len(prefix):]
            return first_part(rest) if "/" in rest else section  # loose files count as unknown

        def room_of_include(text, prefix=section + "/"):
            return first_part(text[len(prefix):]) if text.startswith(prefix) else None

        check.scan(section, levels, room_of_file, room_of_include)
    check.cycles()
    return check.problems


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = run(root, os.path.join(root, "layers.txt"))
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} include(s) break the order of layers.txt")
        return 1
    print("layers: every include keeps to the order of layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
