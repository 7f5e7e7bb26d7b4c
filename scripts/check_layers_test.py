#!/usr/bin/env python3
"""Plants one violation of the layer order at a time in a small tree and
checks that check_layers.py names its file and line; the clean tree passes."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

ORDER = ["base/log", "engine/base", "platform/core", "foundation", "model", "service",
         "ui", "store", "reader/pages", "reader/screen", "quorvina"]

CLEAN = {
    "model/book.h": '#include "foundation/paths.h"\n#include "platform/core/object.h"\n',
    "ui/label.h": '#include "foundation/paths.h"\n',
    "store/list.cpp": '#include "ui/label.h"\n#include "model/book.h"\n',
    "reader/screen/screen.cpp": '#include "reader/pages/page.h"\n#include "store/list.h"\n',
    "reader/pages/page_test.cpp": '#include "reader/screen/screen.h"\n',  # tests may
    "model/model_test_support.h": '#include "ui/label.h"\n',
    "quorvina/main.cpp": '#include "reader/screen/screen.h"\n',
    "tools/qvbook/main.cpp": '#include "quorvina/app.h"\n#include "tools/qvbook/cmd.h"\n',
    "tools/bench/ui_bench.cpp": '#include "tools/qvbook/cmd.h"\n',
}


def cmake_lists(order, libraries):
    files = {"CMakeLists.txt": "project(x)\nset(QV_FOLDERS\n" +
             "".join(f"  {folder}\n" for folder in order) + ")\n"}
    for folder in order:
        deps = libraries.get(folder, [])
        files[f"{folder}/CMakeLists.txt"] = (
            "qv_library(\n  SOURCES\n    a.cpp\n  DEPS\n" +
            "".join(f"    {dep}\n" for dep in deps) + ")\n")
    return files


LIBRARIES = {"model": ["qv_foundation", "qv_platform_core"], "store": ["qv_ui", "qv_model"]}


class CheckLayersTest(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            return check_layers.check(root)

    def tree(self, order=ORDER, libraries=LIBRARIES, **changes):
        files = cmake_lists(order, libraries)
        files.update(CLEAN)
        for path, text in changes.items():
            files[path.replace("__", "/")] = text
        return files

    def test_the_clean_tree_passes(self):
        self.assertEqual(self.check(self.tree()), [])

    def test_planted_violations_are_named_with_file_and_line(self):
        cases = [
            ("a model file including a ui header",
             {"model/book.h": '#include "foundation/paths.h"\n\n#include "ui/label.h"\n'},
             "model/book.h:3: includes ui/label.h"),
            ("a store file including a reader header",
             {"store/list.cpp": '#include "reader/screen/screen.h"\n'},
             "store/list.cpp:1: includes reader/screen/screen.h"),
            ("a lower sub-folder including a higher one of its own folder",
             {"reader/pages/page.cpp": '#include "reader/screen/screen.h"\n'},
             "reader/pages/page.cpp:1: includes reader/screen/screen.h"),
            ("a library file including a program's header",
             {"service/client.cpp": '#include "tools/qvbook/cmd.h"\n'},
             "service/client.cpp:1: includes tools/qvbook/cmd.h"),
            ("one program including another",
             {"tools/qvdata/main.cpp": '#include "tools/qvbook/cmd.h"\n'},
             "tools/qvdata/main.cpp:1: includes tools/qvbook/cmd.h"),
            ("the platform including the engine, even in a test",
             {"platform/core/object_test.cpp": '#include "engine/base/zip.h"\n'},
             "platform/core/object_test.cpp:1: includes engine/base/zip.h"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                found = self.check(self.tree(**{k.replace("/", "__"): v
                                                for k, v in changes.items()}))
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(expected), found)

    def test_a_library_linking_a_later_one_is_named(self):
        libraries = dict(LIBRARIES, model=["qv_foundation", "qv_store"])
        found = self.check(self.tree(libraries=libraries))
        self.assertEqual(len(found), 1, found)
        self.assertTrue(found[0].startswith("model/CMakeLists.txt:6: qv_model links qv_store"),
                        found)

    def test_a_top_level_folder_split_in_two_is_named(self):
        order = ["base/log", "engine/base", "platform/core", "foundation", "model", "service",
                 "ui", "reader/pages", "store", "reader/screen", "quorvina"]
        found = self.check(self.tree(order=order))
        self.assertIn("CMakeLists.txt:12: QV_FOLDERS splits reader/ in two", found[0])

    def test_test_support_reaches_no_program(self):
        order = ORDER[:3] + ["platform/testing"] + ORDER[3:7] + ["app/placeholders"] + ORDER[7:]
        clean = self.tree(order=order, **{
            "app__placeholders__stand_in.cpp": '#include "platform/testing/ui_test.h"\n',
            "store__list_test.cpp": '#include "app/placeholders/stand_in.h"\n'})
        self.assertEqual(self.check(clean), [])
        cases = [
            ("a program's library linking the stand-ins",
             dict(libraries=dict(LIBRARIES, quorvina=["qv_app_placeholders"])),
             "quorvina/CMakeLists.txt:5: qv_quorvina links qv_app_placeholders, which is test support"),
            ("a program's file including a stand-in",
             {"quorvina__main.cpp": '#include "app/placeholders/stand_in.h"\n'},
             "quorvina/main.cpp:1: includes app/placeholders/stand_in.h (app/placeholders is test support)"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                found = self.check(self.tree(order=order, **changes))
                self.assertEqual(found, [expected])


if __name__ == "__main__":
    unittest.main()
