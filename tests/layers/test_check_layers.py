"""The layer check on small trees: a clean one, planted upward includes and declarations, planted cycles."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.environ.get("ZEDUV_CHECK_LAYERS",
                       os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers.py"))

ORDER = textwrap.dedent("""\
    [libraries]
    platform
    kit Murova
    Zeduv

    [platform]
    core
    desktop

    [Zeduv]
    Base
    Services
    Left Right   # peers
    App
    """)

CLEAN = {
    "layers.txt": ORDER,
    "platform/core/Files.h": '#include <string>\n',
    "platform/desktop/Keys.h": '#include "platform/core/Files.h"\n',
    "kit/Rules.h": '#include "platform/core/Files.h"\n',
    "Murova/Model.h": '#include "platform/core/Files.h"\n',
    "Zeduv/Base/L.h": '#include "kit/Rules.h"\n'
                      # a nested declaration and one in another namespace name no room
                      'namespace zeduv {\nclass L {\n    struct Store;\n};\n}\nnamespace other {\nclass Store;\n}\n',
    "Zeduv/Services/Store.cpp": '#include "Zeduv/Services/Store.h"\n#include "Zeduv/Base/L.h"\n',
    "Zeduv/Services/Store.h": '#pragma once\nnamespace zeduv {\nclass Store {\n};\n}  // namespace zeduv\n',
    "Zeduv/Left/Pane.cpp": '#include "Zeduv/Right/Row.h"\n#include "Zeduv/Services/Store.h"\n',
    "Zeduv/Right/Row.h": '#include "Zeduv/Base/L.h"\n',
    "Zeduv/App/main.cpp": '#include "Zeduv/Left/Pane.h"\n#include "Murova/Model.h"\n',
    "Zeduv/App/App.h": '#include <QWidget>\n#include "../Base/L.h"\nclass QLabel;\nnamespace zeduv {\nclass Store;\n}\n',
}


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_order_passes(self):
        code, out = run_check(CLEAN)
        self.assertEqual(code, 0, out)

    def test_an_upward_include_is_named_by_file_and_line(self):
        cases = [
            ("Zeduv/Base/L.h", '#include "kit/Rules.h"\n#include "Zeduv/Services/Store.h"\n',
             "Zeduv/Base/L.h:2", "'Base' may not include 'Services'"),
            ("Zeduv/Services/Store.cpp", '\n\n  #  include "Zeduv/App/App.h"\n',
             "Zeduv/Services/Store.cpp:3", "'Services' may not include 'App'"),
            ("platform/core/Files.h", '#include "Zeduv/Base/L.h"\n',
             "platform/core/Files.h:1", "'platform' may not include 'Zeduv'"),
            ("platform/core/Files.h", '#include <string>\n#include "platform/desktop/Keys.h"\n',
             "platform/core/Files.h:2", "[platform] 'core' may not include 'desktop'"),
            ("Zeduv/Services/Store.cpp", '#include "Zeduv/Services/Store.h"\n#include <Zeduv/App/App.h>\n',
             "Zeduv/Services/Store.cpp:2", "'Services' may not include 'App'"),
            ("Zeduv/Right/Row.h", '#include "../App/App.h"\n',
             "Zeduv/Right/Row.h:1", "'Right' may not include 'App'"),
            ("Zeduv/Base/Binding.h", '#pragma once\nnamespace zeduv {\n\nclass Store;\n}\n',
             "Zeduv/Base/Binding.h:4", "'Base' may not name 'Services'"),
        ]
        for name, text, where, why in cases:
            with self.subTest(name=name, where=where):
                code, out = run_check({**CLEAN, name: text})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{where}: ", out)
                self.assertIn(why, out)
                # the one bad line alone, not a cycle through every layer it bridges
                self.assertIn("layers: 1 problem(s)", out)
                self.assertNotIn("cycle", out)

    def test_an_upward_include_is_reported_before_a_cycle(self):
        code, out = run_check({**CLEAN, "Zeduv/Right/Row.h": '#include "Zeduv/Left/Pane.h"\n',
                               "Zeduv/Base/L.h": '#include "Zeduv/App/App.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertLess(out.index("Zeduv/Base/L.h:1: "), out.index("cycle in [Zeduv]: Left <-> Right"), out)

    def test_a_cycle_between_peers_is_named_with_its_includes(self):
        for section, planted, expected in [
            ("Zeduv", {"Zeduv/Right/Row.h": '#include "Zeduv/Left/Pane.h"\n'},
             ["cycle in [Zeduv]: Left <-> Right", "Zeduv/Left/Pane.cpp:1", "Zeduv/Right/Row.h:1"]),
            ("libraries", {"kit/Rules.h": '#include "Murova/Model.h"\n', "Murova/Model.h": '#include "kit/Rules.h"\n'},
             ["cycle in [libraries]: Murova <-> kit", "kit/Rules.h:1", "Murova/Model.h:1"]),
        ]:
            with self.subTest(section=section):
                code, out = run_check({**CLEAN, **planted})
                self.assertEqual(code, 1, out)
                for text in expected:
                    self.assertIn(text, out)

    def test_a_room_missing_from_the_order_fails(self):
        code, out = run_check({**CLEAN, "Zeduv/Stray/Thing.cpp": '#include "Zeduv/Base/L.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("'Stray' is not in the declared order of [Zeduv]", out)


if __name__ == "__main__":
    unittest.main()
