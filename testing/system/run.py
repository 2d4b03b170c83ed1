#!/usr/bin/env python3
"""Runs one scenario: python3 run.py scenarios/<name>.py (what CTest calls)."""
import importlib.util
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zelsys  # noqa: E402


def main():
    path = sys.argv[1]
    name = os.path.splitext(os.path.basename(path))[0]
    spec = importlib.util.spec_from_file_location(name, path)
    scenario = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(scenario)
    try:
        # A scenario may ask for its own kind of run (PROGRAM_OPTIONS: user_folder).
        with zelsys.Program(name, prepare=getattr(scenario, "prepare", None),
                            **getattr(scenario, "PROGRAM_OPTIONS", {})) as p:
            scenario.run(p)
            print(f"{name}: passed; screenshots in {p.artefacts}")
    except zelsys.Unavailable as e:
        print(f"{name}: skipped: {e}")
        return 77
    except zelsys.Failure as e:
        traceback.print_exc()
        print(f"{name}: FAILED: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
