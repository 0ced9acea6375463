#!/usr/bin/env python3
"""The include-direction check on small trees: each case one fault, or none."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / "check_includes.py"


def run_on(files):
    with tempfile.TemporaryDirectory() as root:
        base = pathlib.Path(root)
        for name, text in files.items():
            path = base / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout


# A tiny tree that follows the plan; each case adds one file to it.
CLEAN = {
    "platform/log.hpp": "#pragma once\n",
    "gui/paint.hpp": '#pragma once\n#include <imgui.h>\n#include "platform/log.hpp"\n',
    "corvale/src/settings/world_settings.hpp": '#include "platform/log.hpp"\n',
    "corvale/src/raster/quantize.hpp": "#pragma once\n",
    "corvale/src/world/generated_world.hpp": '#include "corvale/src/raster/quantize.hpp"\n',
    "corvale/src/tectonic_plates/tectonic_plates.hpp": "#pragma once\n",
    "corvale/src/tectonic_plates/poisson_disk.hpp": "#pragma once\n",
    "corvale/src/land_value/land_value.hpp": '#include "corvale/src/tectonic_plates/tectonic_plates.hpp"\n',
    "corvale/src/viewer/mod/tab.hpp": '#include "corvale/src/world/generated_world.hpp"\n',
    "corvale/src/viewer/mod/CMakeLists.txt": "tarnhollow_module(NAME vennick_app DEPS corvale_world platform)\n",
    "corvale/src/world/CMakeLists.txt": "tarnhollow_module(NAME corvale_world DEPS corvale_raster platform)\n",
    "corvale/src/raster/CMakeLists.txt": "tarnhollow_module(NAME corvale_raster DEPS platform)\n",
    "halvane/src/lib/utils/ids.hpp": "#pragma once\n",
    "halvane/src/lib/engine/engine.hpp": '#include "halvane/src/lib/utils/ids.hpp"\n',
    "halvane/src/lib/utils/ids_test.cpp": '#include "halvane/src/lib/engine/engine.hpp"\n',
}


class CheckIncludes(unittest.TestCase):
    def test_a_tree_that_follows_the_plan_passes(self):
        code, out = run_on(CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_fault_is_reported(self):
        cases = [
            ("corvale/src/settings/bad.hpp", '#include "gui/paint.hpp"\n', "corvale may not include gui"),
            ("platform/bad.hpp", '#include "corvale/src/raster/quantize.hpp"\n', "platform may not include corvale"),
            ("pellmark/src/bad.hpp", '#include "corvale/src/raster/quantize.hpp"\n', "pellmark may not include corvale"),
            ("corvale/src/raster/materialize.hpp", '#include "corvale/src/world/generated_world.hpp"\n',
             "raster comes before world"),
            ("corvale/src/land_value/bad.hpp", '#include "corvale/src/tectonic_plates/poisson_disk.hpp"\n',
             "another stage's internals"),
            ("halvane/src/lib/engine/bad.hpp", "#include <GLFW/glfw3.h>\n", "a library includes the GUI toolkit"),
            ("halvane/src/lib/utils/bad.hpp", '#include "halvane/src/lib/engine/engine.hpp"\n',
             "utils may include only folders to its left"),
            ("corvale/src/viewer/mod/bad.hpp", '#include "corvale/src/raster/quantize.hpp"\n',
             "vennick_app does not list corvale_raster"),
            ("corvale/src/unknown/bad.hpp", '#include "corvale/src/raster/quantize.hpp"\n',
             "not in the generator's order"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name):
                code, out = run_on({**CLEAN, name: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn(name, out)


if __name__ == "__main__":
    unittest.main()
