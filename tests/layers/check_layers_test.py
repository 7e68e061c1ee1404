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


# low/mid/top as layers, in that order from the bottom.
SMALL = [("top", ["top"], ["mid"]), ("mid", ["mid"], ["low"]), ("low", ["low"], [])]

# A few files of the real layers, for the checks against the real table.
REAL = {
    "src/shell/command_line.h": "#pragma once\n",
    "src/run/driver.h": "#pragma once\n",
    "src/storage/files.h": "#pragma once\n",
    "src/replay/format.h": '#pragma once\n#include "run/driver.h"\n',
    "src/game/game.h": '#pragma once\n',
    "tests/replay/recording_test.cpp": '#include "shell/command_line.h"\n#include "replay/format.h"\n',
}
SHELL = "sumgrid_shell|src/shell|command_line.h||\n"
RUN = "sumgrid_run|src/run|driver.h||\nsumgrid_storage|src/storage|files.h||\n"


class CheckLayers(unittest.TestCase):
    def run_check(self, manifest, extra=None, layers=SMALL):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            for name, text in {**FILES, **(extra or {})}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            (root / "manifest").write_text(manifest)
            return check_layers.check(check_layers.read_manifest(root / "manifest"), root, layers)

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

    def test_a_layer_above_or_beside_is_refused(self):
        replay_to_shell = 'src/replay/format.h (sumgrid_replay): "shell/command_line.h" is a header of the layer shell'
        rows = [
            # (the changed files, the targets above the run layer, what is wrong)
            ({}, "sumgrid_replay|src/replay|format.h|sumgrid_run|sumgrid_run\n", []),
            # An include of the shell from the replay, linked or not.
            ({"src/replay/format.h": '#include "shell/command_line.h"\n'},
             "sumgrid_replay|src/replay|format.h|sumgrid_run|sumgrid_run\n", [replay_to_shell]),
            ({"src/replay/format.h": '#include "shell/command_line.h"\n'},
             "sumgrid_replay|src/replay|format.h|sumgrid_shell|sumgrid_shell\n",
             ["src/replay (sumgrid_replay): links sumgrid_shell of the layer shell, which is not below replay",
              replay_to_shell]),
            # A link alone runs up as well.
            ({}, "sumgrid_replay|src/replay|format.h|sumgrid_run;sumgrid_shell|sumgrid_run\n",
             ["links sumgrid_shell of the layer shell"]),
            # game and storage stand side by side: neither uses the other.
            ({"src/game/game.h": '#include "storage/files.h"\n'},
             "sumgrid_replay|src/replay|format.h|sumgrid_run|sumgrid_run\nsumgrid_game|src/game|game.h|sumgrid_storage|\n",
             ["links sumgrid_storage of the layer storage, which is not below game",
              '"storage/files.h" is a header of the layer storage, which is not below game']),
        ]
        for extra, manifest, wrong in rows:
            with self.subTest(manifest=manifest, extra=extra):
                problems = self.run_check(SHELL + RUN + manifest, {**REAL, **extra}, check_layers.LAYERS)
                self.assertEqual(len(problems), len(wrong), problems)
                for problem, what in zip(problems, wrong):
                    self.assertIn(what, problem)

    def test_a_folder_is_one_layer(self):
        mid = "mid|src/mid|mid.h;mid.cpp|low|low\n"
        rows = [
            # (the targets besides low, what is wrong)
            (mid + "top|src/top|top.cpp|mid|\n", []),
            # A second layer's target in mid's folder, and a layer's target in another's folder.
            (mid + "top|src/mid|top.cpp|mid|\n",
             ["src/mid (top): a target of the layer top outside src/top",
              "src/mid: holds the layers mid, top; one folder is one layer"]),
            # A target that lists a file of another layer's folder.
            ("mid|src/mid|mid.h;mid.cpp;../low/low.h|low|low\ntop|src/top|top.cpp|mid|\n",
             ["src/mid/../low/low.h (mid): a file outside its target's folder"]),
        ]
        extra = {"src/mid/top.cpp": '#include "mid.h"\n'}
        for manifest, wrong in rows:
            with self.subTest(manifest=manifest):
                problems = [p for p in self.run_check(self.BASE + manifest, extra) if "belongs to no target" not in p]
                self.assertEqual(len(problems), len(wrong), problems)
                for what in wrong:
                    self.assertTrue(any(what in p for p in problems), (what, problems))

    def test_targets_outside_src_have_no_layer_and_those_inside_must(self):
        tests = "replay_tests|tests/replay|recording_test.cpp|sumgrid_shell;sumgrid_replay|\n"
        replay = "sumgrid_replay|src/replay|format.h|sumgrid_run|sumgrid_run\n"
        self.assertEqual(self.run_check(SHELL + RUN + replay + tests, REAL, check_layers.LAYERS), [])
        stray = "sumgrid_stray|src/stray|stray.h||\n"
        problems = self.run_check(SHELL + RUN + replay + stray, REAL, check_layers.LAYERS)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("src/stray (sumgrid_stray): a target of no layer", problems[0])

    def test_a_layer_may_name_only_layers_after_it(self):
        with self.assertRaisesRegex(ValueError, "layer low names top"):
            check_layers.below([("top", ["top"], ["low"]), ("low", ["low"], ["top"])])
        with self.assertRaisesRegex(ValueError, "layer top names gone"):
            check_layers.below([("top", ["top"], ["gone"])])

    def test_the_documents_table_must_be_the_checks(self):
        doc = "# A\n\n## Layers\n\n| Layer | Targets | Uses | What |\n|---|---|---|---|\n{}\n## Next\n| `x` | `y` | | |\n"
        rows = {
            "top": "| `top` | `top` | `mid` | the entry |",
            "mid": "| `mid` | `mid` | `low` | |",
            "low": "| `low` | `low` | | the bottom |",
        }
        self.assertEqual(check_layers.doc_problems(doc.format("\n".join(rows.values())), SMALL), [])
        for changed in [
            {"mid": "| `mid` | `mid` | `top` | |"},  # another use
            {"low": ""},                              # a layer left out
            {"top": "| `top` | `top` `extra` | `mid` | |"},  # another target
        ]:
            with self.subTest(changed=changed):
                text = doc.format("\n".join({**rows, **changed}.values()))
                problems = check_layers.doc_problems(text, SMALL)
                self.assertEqual(len(problems), 1)
                self.assertIn("doc/ARCHITECTURE.md: its table of layers", problems[0])
        swapped = doc.format("\n".join([rows["mid"], rows["top"], rows["low"]]))
        self.assertEqual(len(check_layers.doc_problems(swapped, SMALL)), 1)

    def test_system_headers_and_commented_lines_are_not_ours(self):
        manifest = self.BASE + "top|src/top|top.cpp||\n"
        problems = self.run_check(manifest, {"src/top/top.cpp": "#include <vector>\n// see \"low/low.h\"\n"})
        self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
