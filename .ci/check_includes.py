#!/usr/bin/env python3
"""Fails when an include runs against the house plan's dependency direction.

Checks, over every tracked C++ file:
- the layers: platform <- corvale <- halvane <- halvane/src/bin,
  platform <- pellmark <- halvane, platform <- gui <- the two programs;
- no library includes ImGui, GLFW or OpenGL;
- inside the generator, a folder includes only folders before it in
  CORVALE_ORDER; a stage includes neither the driver nor another stage's
  internals, only its entry header X/X.hpp and the output records below;
- inside the simulation library, a folder includes only folders to its left
  in HALVANE_ORDER (folders that do not exist yet are skipped);
- a library's sources include only the project libraries its CMake DEPS
  name (for the generator's and the tool's folders).
Tests (*_test.cpp, test_*.hpp, *_test.hpp) and the testing folders may reach
further inside their own layer: they link the testing libraries.

Usage: check_includes.py [repository root]; exit status 1 lists each fault.
"""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)

# The generator's folders in dependency order: each may include the ones
# before it. The stages run in this order too.
CORVALE_ORDER = [
    "settings", "stage", "noise", "reconstruction", "raster",
    "tectonic_plates", "land_value", "elevation", "rainfall", "hydrology",
    "temperature", "regions", "biome", "resources", "world", "testing",
]
STAGES = {"tectonic_plates", "land_value", "elevation", "rainfall", "hydrology",
          "temperature", "regions", "biome", "resources"}
# Records a stage hands on, besides the entry header X/X.hpp.
STAGE_RECORDS = {
    "tectonic_plates/delaunay.hpp", "land_value/land_value_field.hpp", "elevation/elevation_field.hpp",
    "rainfall/moisture_field.hpp", "biome/biome_table.hpp", "resources/output.hpp",
}

# The simulation library's folders, left to right; a set is one rank whose
# members do not include each other.
HALVANE_ORDER = [
    {"utils"}, {"culture"}, {"population"}, {"economy"}, {"geography"}, {"city_layout"}, {"systems"},
    {"settlement"}, {"diplomacy"}, {"trade", "warfare", "colonization"}, {"engine"}, {"testing"},
]

# Which layers each layer may include.
LAYERS = {
    "platform": {"platform"},
    "gui": {"platform", "gui"},
    "corvale": {"platform", "corvale"},
    "vennick": {"platform", "gui", "corvale", "vennick"},
    "pellmark": {"platform", "pellmark"},
    "halvane": {"platform", "corvale", "pellmark", "halvane"},
    "halvane_bin": {"platform", "gui", "corvale", "pellmark", "halvane", "halvane_bin"},
    "bench": {"platform", "gui", "corvale", "vennick", "pellmark", "halvane", "halvane_bin", "bench"},
}
LIBRARIES = {"platform", "corvale", "pellmark", "halvane"}
GUI_HEADERS = re.compile(r"^(imgui|GLFW/|GL/|epoxy/|backends/imgui)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer_of(path):
    p = path.as_posix()
    for prefix, layer in (("corvale/src/viewer/", "vennick"), ("corvale/", "corvale"),
                          ("halvane/src/bin/", "halvane_bin"), ("halvane/", "halvane"),
                          ("pellmark/", "pellmark"), ("platform/", "platform"), ("gui/", "gui"),
                          ("bench/", "bench")):
        if p.startswith(prefix):
            return layer
    return None


def is_test(path):
    n = path.name
    return n.endswith("_test.cpp") or n.endswith("_test.hpp") or n.startswith("test_") or "testing" in path.parts


def folder_in(path, base):
    """The first folder below `base` (a tuple of parts) of a path, or None."""
    parts = path.parts
    if parts[:len(base)] != base or len(parts) <= len(base) + 1:
        return None
    return parts[len(base)]


def halvane_rank(folder):
    for i, rank in enumerate(HALVANE_ORDER):
        if folder in rank:
            return i
    return None


def cmake_modules():
    """Folder -> (module name, set of DEPS), for folders with a tarnhollow_module."""
    out = {}
    for cm in ROOT.glob("**/CMakeLists.txt"):
        rel = cm.relative_to(ROOT)
        if rel.parts[0] in ("build", ".git") or rel.parts[0].startswith("build"):
            continue
        text = cm.read_text()
        m = re.search(r"tarnhollow_module\((.*?)\)", text, re.S)
        if not m:
            continue
        body = m.group(1).split()
        name, deps, key = None, set(), None
        for word in body:
            if word in ("NAME", "GROUP", "DEPS", "TEST_DEPS"):
                key = word
            elif key == "NAME":
                name = word
            elif key == "DEPS":
                deps.add(word)
        out[rel.parent] = (name, deps)
    return out


def main():
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "*.cpp", "*.hpp"], capture_output=True, text=True)
    if listed.returncode == 0:
        files = listed.stdout.split()
    else:  # not a checkout: every source below the root
        files = sorted(p.relative_to(ROOT).as_posix() for ext in ("cpp", "hpp") for p in ROOT.glob(f"**/*.{ext}")
                       if not p.relative_to(ROOT).parts[0].startswith(("build", ".")))
    modules = cmake_modules()
    module_of_folder = {folder: name for folder, (name, _) in modules.items()}
    faults = []
    for name in files:
        path = pathlib.PurePosixPath(name)
        layer = layer_of(path)
        if layer is None:
            continue
        text = (ROOT / name).read_text(errors="replace")
        for kind, target in INCLUDE.findall(text):
            where = f"{name}: #include {'<' if kind == '<' else chr(34)}{target}{'>' if kind == '<' else chr(34)}"
            if kind == "<" or not (ROOT / target).exists():
                if layer in LIBRARIES and GUI_HEADERS.match(target):
                    faults.append(f"{where}: a library includes the GUI toolkit")
                continue
            tpath = pathlib.PurePosixPath(target)
            tlayer = layer_of(tpath)
            if tlayer is None:
                continue
            if tlayer not in LAYERS[layer]:
                faults.append(f"{where}: {layer} may not include {tlayer}")
                continue
            if layer == "corvale" and tlayer == "corvale":
                here = folder_in(path, ("corvale", "src"))
                there = folder_in(tpath, ("corvale", "src"))
                if here is None or there is None or here == there:
                    continue
                if here not in CORVALE_ORDER or there not in CORVALE_ORDER:
                    faults.append(f"{where}: folder not in the generator's order")
                    continue
                if is_test(path):
                    continue
                if CORVALE_ORDER.index(there) > CORVALE_ORDER.index(here):
                    faults.append(f"{where}: {here} comes before {there}")
                elif here in STAGES and there in STAGES:
                    inner = f"{there}/{tpath.name}"
                    if tpath.name != f"{there}.hpp" and inner not in STAGE_RECORDS:
                        faults.append(f"{where}: a stage includes another stage's internals")
            if layer == "halvane" and tlayer == "halvane":
                here = folder_in(path, ("halvane", "src", "lib"))
                there = folder_in(tpath, ("halvane", "src", "lib"))
                if here is None or there is None or here == there:
                    continue
                hr, tr = halvane_rank(here), halvane_rank(there)
                if hr is None or tr is None:
                    faults.append(f"{where}: folder not in the simulation's order")
                elif tr >= hr and not is_test(path):
                    faults.append(f"{where}: {here} may include only folders to its left, not {there}")
            # A library's own sources include only what its CMake DEPS name.
            if not is_test(path) and layer in ("corvale", "vennick"):
                mine = modules.get(path.parent)
                theirs = module_of_folder.get(tpath.parent)
                if mine and theirs and theirs != mine[0] and theirs not in mine[1]:
                    faults.append(f"{where}: {mine[0]} does not list {theirs} in its DEPS")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the dependency direction", file=sys.stderr)
        return 1
    print(f"includes follow the dependency direction ({len(files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
