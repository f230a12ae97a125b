#!/usr/bin/env python3
"""run_unittest.py SCRIPT [ARGS...]: runs the unittest cases of SCRIPT, as its own
unittest.main would, with one exit status more: 77 when nothing failed but a case skipped,
which CTest shows as skipped (SKIP_RETURN_CODE, cmake/Keydec.cmake) instead of passed."""
import importlib.util
import os
import sys
import unittest

SKIPPED_STATUS = 77


def main():
    script = sys.argv[1]
    sys.argv = [script] + sys.argv[2:]
    sys.path.insert(0, os.path.dirname(os.path.abspath(script)))
    found = importlib.util.spec_from_file_location("keydec_script_test", script)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    result = unittest.main(module=module, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        print("run_unittest.py: skipped: " +
              "; ".join(f"{test.id()} ({why})" for test, why in result.skipped), file=sys.stderr)
        return SKIPPED_STATUS
    return 0


if __name__ == "__main__":
    sys.exit(main())
