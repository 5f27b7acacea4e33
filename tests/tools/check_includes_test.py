#!/usr/bin/env python3
"""The include check against small trees: each breach is found, and the
arrows the layering allows pass."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-includes")

# A sound tree with one file in every layer, each including the one below.
BASE = {
    "buildinfo.h.in": "#define VERSION \"@PROJECT_VERSION@\"\n",
    "runtime/files.h": "#pragma once\n#include <string>\n",
    "settings/ini.h": '#pragma once\n#include "runtime/files.h"\n',
    "competitors/players.h": '#pragma once\n#include "runtime/files.h"\n#include "settings/ini.h"\n',
    "record/draw.h": '#pragma once\n#include "competitors/players.h"\n#include <openssl/evp.h>\n',
    "ui/services.h": '#pragma once\n#include <QString>\n#include "settings/ini.h"\n',
    "app/window.cpp": '#include "ui/services.h"\n#include "buildinfo.h"\n#include <QWidget>\n',
    "about/about.cpp": '#include "ui/services.h"\n#include "competitors/players.h"\n',
    "about/texts.h": "#pragma once\n#include <string_view>\n",
    "about/CMakeLists.txt": "target_sources(tombolix_core PRIVATE\n  texts.h)\n",
    "main/main.cpp": '#include "app/window.cpp"\n#include "about/about.cpp"\n#include "record/draw.h"\n',
}


def run_check(files):
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


class CheckIncludes(unittest.TestCase):
    def test_breaches_fail_and_are_named(self):
        cases = [
            # (what, files added or replaced, words the report must hold)
            ("core includes a window layer", {"runtime/files.h": '#include "ui/services.h"\n'},
             ["src/runtime/files.h:1", "higher layer ui/"]),
            ("upward with angle brackets", {"settings/ini.h": "#include <app/window.cpp>\n"},
             ["src/settings/ini.h:1", "higher layer app/"]),
            ("upward through a relative path", {"ui/services.h": '#include "../main/main.cpp"\n'},
             ["src/ui/services.h:1", "higher layer main/"]),
            ("indented directive", {"runtime/files.h": '  #  include "settings/ini.h"\n'},
             ["src/runtime/files.h:1", "higher layer settings/"]),
            ("about includes app", {"about/about.cpp": '#include "app/window.cpp"\n'},
             ["src/about/about.cpp:1", "about/ must not include app/"]),
            ("a cycle inside one layer", {"settings/ini.h": '#include "competitors/players.h"\n'},
             ["cycle: competitors -> settings -> competitors"]),
            ("build values in the core", {"settings/ini.h": '#include "buildinfo.h"\n'},
             ["higher layer ui/"]),
            ("the core below includes record", {"competitors/players.h": '#include "record/draw.h"\n'},
             ["src/competitors/players.h:1", "higher layer record/"]),
            ("record includes the windows' layer", {"record/draw.h": '#include "ui/services.h"\n'},
             ["src/record/draw.h:1", "higher layer ui/"]),
            ("Qt header in record", {"record/draw.h": "#include <QCryptographicHash>\n"},
             ["src/record/draw.h:1", "Qt header QCryptographicHash"]),
            ("Qt class header in the core", {"runtime/files.h": "#include <QString>\n"},
             ["src/runtime/files.h:1", "Qt header QString"]),
            ("Qt module path in the core", {"extraction/draw.cpp": "#include <QtCore/QRandomGenerator>\n"},
             ["src/extraction/draw.cpp:1", "Qt header QtCore/QRandomGenerator"]),
            ("Qt lower-case header in the core", {"settings/ini.h": "#include <qglobal.h>\n"},
             ["Qt header qglobal.h"]),
            ("core file in a window folder, through a header",
             {"about/texts.h": '#include "about/links.h"\n', "about/links.h": "#include <QUrl>\n"},
             ["src/about/texts.h", "Qt header QUrl through src/about/links.h:1"]),
            ("a folder with no layer", {"tools/x.cpp": '#include "runtime/files.h"\n'},
             ["folder tools/ has no layer"]),
            ("an include that names no file", {"app/window.cpp": '#include "app/gone.h"\n'},
             ["src/app/window.cpp:1", "app/gone.h is no file of src/"]),
            ("a form header of another folder", {"main/main.cpp": '#include "ui_window.h"\n', "app/window.ui": ""},
             ["ui_window.h is no file of src/"]),
        ]
        for what, changes, words in cases:
            with self.subTest(what):
                code, report = run_check({**BASE, **changes})
                self.assertEqual(code, 1, report)
                for word in words:
                    self.assertIn(word, report)

    def test_allowed_arrows_pass(self):
        cases = [
            ("the sound tree", {}),
            ("a form header of the same folder", {"app/window.ui": "", "app/form.cpp": '#include "ui_window.h"\n'}),
            ("same-layer arrow without a cycle", {"extraction/draw.h": '#include "competitors/players.h"\n'}),
            ("app may include about", {"app/menu.cpp": '#include "about/about.cpp"\n'}),
            ("a commented-out upward include", {"runtime/old.h": '// #include "app/window.cpp"\n'}),
            ("system headers in the core", {"runtime/sys.cpp": "#include <sys/stat.h>\n#include <queue>\n"}),
            ("a core header whose name starts with q", {"settings/quota.h": "#pragma once\n",
                                                         "settings/use.cpp": '#include "quota.h"\n'}),
        ]
        for what, changes in cases:
            with self.subTest(what):
                code, report = run_check({**BASE, **changes})
                self.assertEqual(code, 0, report)
                self.assertIn("none upward, no cycle", report)

    def test_an_empty_folder_does_not_pass(self):
        # An empty or missing folder must not pass as a sound one.
        code, report = run_check({})
        self.assertEqual(code, 2, report)
        self.assertIn("no source file", report)


if __name__ == "__main__":
    unittest.main()
