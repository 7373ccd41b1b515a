#!/usr/bin/env python3
"""What scripts/lint counts of clang-tidy's output: findings, files it skips
for the coroutine headers, and findings quieted in a third-party header."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import tidy_check  # noqa: E402


class Judge(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.dir.name)
        self.src = os.path.join(self.root, "a.cpp")
        with open(self.src, "w") as f:
            f.write("int main() {\n"
                    "  auto v = view();  // NOLINT(clang-analyzer-cplusplus.NewDelete): Qt's count is atomic\n"
                    "  use(v);\n"
                    "  other();  // NOLINT(bugprone-use-after-move)\n"
                    "}\n")

    def tearDown(self):
        self.dir.cleanup()

    def judge(self, output):
        return tidy_check.judge(tidy_check.parse(output.replace("ROOT", self.root)), self.root)

    def test_cases(self):
        qt = "/usr/include/qt6/QtCore/qsharedpointer_impl.h:543:67: error: Attempt to delete released memory " \
             "[clang-analyzer-cplusplus.NewDelete,-warnings-as-errors]\n"
        cases = [
            ("nothing", "", ("findings", [])),
            ("a finding in our code",
             "ROOT/a.cpp:3:3: error: 'v' used after it was moved [bugprone-use-after-move,-warnings-as-errors]\n"
             "ROOT/a.cpp:2:3: note: move occurred here\n",
             ("findings", ["ROOT/a.cpp:3: error: 'v' used after it was moved [bugprone-use-after-move]"])),
            ("the coroutine headers do not parse",
             "ROOT/build/core-include/runtime/tavix/runtime/detail/completion.hpp:140:7: error: no template named "
             "'awaitable' in namespace 'asio' [clang-diagnostic-error]\n"
             "ROOT/a.cpp:3:3: error: no template named 'awaitable' in namespace 'asio' [clang-diagnostic-error]\n",
             ("skip", "ROOT/build/core-include/runtime/tavix/runtime/detail/completion.hpp:140: "
                      "no template named 'awaitable' in namespace 'asio'")),
            ("Asio's own header does not parse",
             "/usr/include/asio/awaitable.hpp:70:3: error: unknown type name 'coroutine_handle' "
             "[clang-diagnostic-error]\n",
             ("skip", "/usr/include/asio/awaitable.hpp:70: unknown type name 'coroutine_handle'")),
            ("the first error is in our own code",
             "ROOT/a.cpp:3:7: error: expected ';' after expression [clang-diagnostic-error]\n"
             "ROOT/build/core-include/runtime/tavix/runtime/race.hpp:9:1: error: no template named 'x' "
             "[clang-diagnostic-error]\n",
             ("findings", ["ROOT/a.cpp:3: error: expected ';' after expression [clang-diagnostic-error]",
                           "ROOT/build/core-include/runtime/tavix/runtime/race.hpp:9: error: no template named 'x' "
                           "[clang-diagnostic-error]"])),
            ("a third-party header finding quieted on our line", qt + "ROOT/a.cpp:2:12: note: Calling 'view'\n",
             ("findings", [])),
            ("a NOLINT for another check does not quiet it", qt + "ROOT/a.cpp:4:3: note: Calling 'other'\n",
             ("findings", ["/usr/include/qt6/QtCore/qsharedpointer_impl.h:543: error: Attempt to delete released "
                           "memory [clang-analyzer-cplusplus.NewDelete] (from ROOT/a.cpp:4)"])),
            ("a third-party header finding through our code without NOLINT",
             qt + "/usr/include/qt6/QtCore/qpointer.h:20:1: note: Calling '~QPointer'\n"
                  "ROOT/a.cpp:3:3: note: Calling 'use'\n",
             ("findings", ["/usr/include/qt6/QtCore/qsharedpointer_impl.h:543: error: Attempt to delete released "
                           "memory [clang-analyzer-cplusplus.NewDelete] (from ROOT/a.cpp:3)"])),
        ]
        for name, output, want in cases:
            with self.subTest(name):
                verdict, detail = self.judge(output)
                if isinstance(detail, list):
                    detail = [d.replace(self.root, "ROOT") for d in detail]
                else:
                    detail = detail.replace(self.root, "ROOT")
                self.assertEqual((verdict, detail), want)

    def test_nolint_forms(self):
        check = "clang-analyzer-cplusplus.NewDelete"
        cases = [
            ("x();  // NOLINT", True),
            ("x();  // NOLINT(clang-analyzer-cplusplus.NewDelete): the reason", True),
            ("x();  // NOLINT(bugprone-foo, clang-analyzer-cplusplus.NewDelete)", True),
            ("x();  // NOLINT(*)", True),
            ("x();  // NOLINT(bugprone-foo)", False),
            ("x();  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)", False),
            ("x();", False),
        ]
        for text, want in cases:
            with self.subTest(text):
                self.assertEqual(tidy_check.quiets(text, check), want)


class UniqueEntries(unittest.TestCase):
    def test_one_entry_per_file_and_defines(self):
        def entry(file, flags, form="command"):
            args = ["g++"] + flags + ["-o", "x.o", "-c", file]
            text = {"command": " ".join(args)} if form == "command" else {"arguments": args}
            return {"directory": "/build", "file": file, **text}

        shared = "/src/tests/support.cpp"
        entries = [
            entry(shared, ["-DA", "-I/build/core-include/session"]),
            # Another target: other include folders, the same defines.
            entry(shared, ["-DA", "-I/build/core-include/edit", "-I/src/tests"]),
            entry(shared, ["-D", "A", "-I/x"], form="arguments"),
            # The same file built without a definition is read again.
            entry(shared, ["-DA", "-UA"]),
            entry(shared, ["-DB"]),
            entry("/src/other.cpp", ["-DA"]),
            entry("../src/other.cpp", ["-DA"]),
        ]
        kept = tidy_check.unique_entries(entries)
        self.assertEqual([(e["file"], tidy_check.defines(tidy_check.entry_args(e))) for e in kept], [
            (shared, ("-DA",)),
            (shared, ("-D", "A")),
            (shared, ("-DA", "-UA")),
            (shared, ("-DB",)),
            ("/src/other.cpp", ("-DA",)),
        ])


if __name__ == "__main__":
    unittest.main()
