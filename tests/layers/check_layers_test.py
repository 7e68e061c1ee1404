"""The include check on small trees: which edges the link graph allows."""
import pathlib
import tempfile
import unittest

import check_layers

FILES = {
    "src/low/low.h": "#pragma once\n",
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "src/mid/mid.cpp": '#include "mid.h"\n',
    "src/top/top.cpp": '#include "mid/mid.h"\n#include "low/low.h"\n',
    "src/stray/stray.h": "#pragma once\n",
}


class CheckLayers(unittest.TestCase):
    def run_check(self, manifest, extra=None):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            for name, text in {**FILES, **(extra or {})}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            (root / "manifest").write_text(manifest)
            return check_layers.check(check_layers.read_manifest(root / "manifest"), root)

    BASE = "low|src/low|low.h||\n"

    def test_edges(self):
        rows = [
            # (what top and mid link, what is wrong, or None)
            ("mid|src/mid|mid.h;mid.cpp|low|low\ntop|src/top|top.cpp|mid|\n", None),
            # low reaches top only through mid's PUBLIC link; a PRIVATE one stops at mid.
            ("mid|src/mid|mid.h;mid.cpp|low|$<LINK_ONLY:low>\ntop|src/top|top.cpp|mid|\n",
             'src/top/top.cpp (top): "low/low.h" is a header of low'),
            ("mid|src/mid|mid.h;mid.cpp||\ntop|src/top|top.cpp|mid;low|\n",
             'src/mid/mid.h (mid): "low/low.h" is a header of low'),
            ("mid|src/mid|mid.h;mid.cpp|low|low\ntop|src/top|top.cpp|low|\n",
             'src/top/top.cpp (top): "mid/mid.h" is a header of mid'),
        ]
        for manifest, wrong in rows:
            with self.subTest(manifest=manifest):
                problems = self.run_check(self.BASE + manifest)
                if wrong is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(wrong, problems[0])

    def test_a_header_of_no_target_and_a_missing_one_are_named(self):
        manifest = self.BASE + "top|src/top|top.cpp|low|\n"
        problems = self.run_check(manifest, {"src/top/top.cpp": '#include "stray/stray.h"\n#include "gone.h"\n'})
        self.assertEqual(len(problems), 2, problems)
        self.assertIn('"stray/stray.h" belongs to no target', problems[0])
        self.assertIn('"gone.h" is not a file of the project', problems[1])

    def test_system_headers_and_commented_lines_are_not_ours(self):
        manifest = self.BASE + "top|src/top|top.cpp||\n"
        problems = self.run_check(manifest, {"src/top/top.cpp": "#include <vector>\n// see \"low/low.h\"\n"})
        self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
