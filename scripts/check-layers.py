#!/usr/bin/python3
"""Checks that includes and forward declarations follow the declared layers of layers.txt.

A source file may include headers of its own layer and of the layers below it, never of a
layer above. Names on one line of layers.txt are peers: they may include each other, but no
cycle may run between them. [libraries] orders the top-level folders; every other section
[F] orders the folders below F (the rooms of Zeduv/, the parts of platform/). Tests and
benchmarks are not read.

An include counts however it is written: "Zeduv/App/App.h", <Zeduv/App/App.h> or a path
relative to the including file ("../App/App.h"). A class or struct declared ahead
(`class X;`, `namespace a { struct X; }`) counts as a use of the layer that defines X when
X is defined only above the declaring file's own layer.

Usage: check-layers.py [SOURCE_ROOT]   (default: the folder above this script)
Exit status 0 when everything keeps to the order, 1 otherwise. Each offending include or
declaration is printed first, as path:line with the layer it is in and the layer it reaches;
cycles among peers follow.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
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


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def includes(root, relative, text):
    """(line, include as written, the included file's path from the root or None)."""
    folder = os.path.dirname(relative)
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        quote, written = match.groups()
        path = written
        beside = os.path.normpath(os.path.join(folder, written))
        if quote == '"' and (written.startswith(("./", "../")) or os.path.isfile(os.path.join(root, beside))):
            path = beside
        path = os.path.normpath(path).replace(os.sep, "/")
        yield number, written, None if path.startswith("../") or os.path.isabs(path) else path


# Forward declarations and definitions of classes and structs at namespace scope.

TOKEN = re.compile(r'''
    (?P<skip> //[^\n]* | /\*.*?\*/
            | (?:u8|u|U|L)?R"(?P<delimiter>[^(\s]*)\(.*?\)(?P=delimiter)"
            | "(?:\\.|[^"\\\n])*" | '(?:\\.|[^'\\\n])*'
            | \.?[0-9](?:'?[0-9A-Za-z_.]|[eEpP][+-])*
            | ^[ \t]*\#(?:\\\n|[^\n])* )
  | (?P<newline> \n )
  | (?P<word> [A-Za-z_]\w* )
  | (?P<scope> :: )
  | (?P<mark> [^\sA-Za-z_] )
''', re.VERBOSE | re.DOTALL | re.MULTILINE)


def tokens(text):
    """(line, token) of C++ text without comments, literals and preprocessor lines."""
    line = 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        if kind == "newline":
            line += 1
        elif kind == "skip":
            line += match.group().count("\n")
        else:
            yield line, match.group()


def class_names(text):
    """(kind, line, qualified name) for each class or struct that the text defines ("define")
    or declares ahead ("declare") at namespace scope; anonymous namespaces are left out."""
    found = []
    items = list(tokens(text))
    scopes = []  # per open brace: a namespace name, "" for an anonymous one, or None for any other brace
    for i, (line, token) in enumerate(items):
        if token == "{":
            scopes.append(namespace_opened(items, i))
        elif token == "}":
            if scopes:
                scopes.pop()
        elif token in ("class", "struct") and all(s is not None for s in scopes) and "" not in scopes:
            if i > 0 and items[i - 1][1] in ("enum", "friend"):
                continue
            kind = class_head(items, i)
            if kind:
                name = "::".join([s for s in scopes if s != "extern"] + [items[i + 1][1]])
                found.append((kind, line, name))
    return found


def namespace_opened(items, brace):
    """The name of the namespace the brace at items[brace] opens ("" anonymous, "extern" for an
    extern "C" block), or None when the brace opens anything else."""
    words = []
    j = brace - 1
    while j >= 0 and (items[j][1] == "::" or re.match(r"\w", items[j][1])):
        words.append(items[j][1])
        j -= 1
    words.reverse()
    if words and words[0] in ("namespace", "inline") and "namespace" in words:
        return "".join(words[words.index("namespace") + 1:])
    if words == ["extern"]:
        return "extern"
    return None


def class_head(items, i):
    """"define" or "declare" for the class head at items[i] ("class"/"struct"), else None."""
    if i + 2 >= len(items) or not re.match(r"[A-Za-z_]", items[i + 1][1]):
        return None
    j = i + 2
    if items[j][1] == "final" and j + 1 < len(items):
        j += 1
    follow = items[j][1]
    if follow == ";" and j == i + 2:
        return "declare"
    if follow in ("{", ":"):
        return "define"
    return None


class Check:
    def __init__(self, root):
        self.root = root
        self.violations = []
        self.strays = []
        self.cycle_reports = []
        self.edges = {}  # (section, from, to) -> first "path:line", for units that may meet

    def problems(self):
        return self.violations + self.strays + self.cycle_reports

    def where(self, relative, number):
        return f"{relative}:{number}"

    def scan(self, section, levels, unit_of_path):
        """unit_of_path(path from the root) names the unit of a file or included file, or None."""
        order = level_map(levels)
        files = []
        definitions = {}  # qualified class name -> {unit: "path:line"}
        for folder in self.folders(section, levels):
            for path in sources(folder):
                relative = os.path.relpath(path, self.root).replace(os.sep, "/")
                unit = unit_of_path(relative)
                if unit is None:
                    continue
                if unit not in order:
                    self.strays.append(f"{relative}: '{unit}' is not in the declared order of [{section}]")
                    continue
                text = read_text(path)
                names = class_names(text)
                for kind, number, name in names:
                    if kind == "define":
                        definitions.setdefault(name, {}).setdefault(unit, self.where(relative, number))
                files.append((relative, unit, text, names))
        for relative, unit, text, names in files:
            self.check_includes(section, order, unit_of_path, relative, unit, text)
            self.check_declarations(section, order, definitions, relative, unit, names)

    def check_includes(self, section, order, unit_of_path, relative, unit, text):
        for number, written, path in includes(self.root, relative, text):
            target = unit_of_path(path) if path else None
            if target is None or target == unit:
                continue
            where = self.where(relative, number)
            if target not in order:
                self.strays.append(f"{where}: includes \"{written}\": "
                                   f"'{target}' is not in the declared order of [{section}]")
            elif order[target] > order[unit]:
                self.violations.append(f"{where}: includes \"{written}\": [{section}] "
                                       f"'{unit}' may not include '{target}', which lies above it")
            else:
                self.edges.setdefault((section, unit, target), where)

    def check_declarations(self, section, order, definitions, relative, unit, names):
        for kind, number, name in names:
            defined = definitions.get(name, {})
            if kind != "declare" or not defined or any(order[u] <= order[unit] for u in defined):
                continue
            target = min(defined, key=lambda u: order[u])
            self.violations.append(f"{self.where(relative, number)}: declares \"{name}\" ahead, "
                                   f"defined at {defined[target]}: [{section}] "
                                   f"'{unit}' may not name '{target}', which lies above it")

    def folders(self, section, levels):
        if section == "libraries":
            return [os.path.join(self.root, n) for names in levels for n in names]
        return [os.path.join(self.root, section)]

    def cycles(self):
        """Cycles among peers; an include that goes up the order is reported on its own and
        takes no part here, so one bad include never shows as a cycle through every layer."""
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
            self.cycle_reports.append("\n".join(lines))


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
    library_names = level_map(libraries)
    check.scan("libraries", libraries,
               lambda path: first_part(path) if first_part(path) in library_names else None)
    for section, levels in sections.items():
        if section == "libraries":
            continue

        def unit_in_section(path, prefix=section + "/"):
            if not path.startswith(prefix):
                return None
            rest = path[len(prefix):]
            return first_part(rest) if "/" in rest else section  # loose files count as unknown

        check.scan(section, levels, unit_in_section)
    check.cycles()
    return check.problems()


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = run(root, os.path.join(root, "layers.txt"))
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} problem(s) with the order of layers.txt")
        return 1
    print("layers: every include keeps to the order of layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
