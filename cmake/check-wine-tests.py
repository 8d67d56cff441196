#!/usr/bin/env python3
"""Fails when a test of the Windows build runs Wine outside the wineserver fixture.

Such a test starts a server of its own, which lingers for seconds after it and can hold
ctest's output pipe. Reads `ctest --show-only=json-v1` on standard input.
"""
import json
import os
import sys

tests = json.load(sys.stdin).get("tests", [])
bad = []
for test in tests:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if "FIXTURES_SETUP" in props or "FIXTURES_CLEANUP" in props:
        continue
    command = test.get("command", [])
    if not any(os.path.basename(part) in ("wine", "wine64", "wineserver") for part in command):
        continue
    if "wine" not in (props.get("FIXTURES_REQUIRED") or []):
        bad.append(test["name"])
if bad:
    print("tests that run Wine without the wineserver fixture (use tessaline_add_program_test "
          "or FIXTURES_REQUIRED wine): " + ", ".join(bad))
    sys.exit(1)
print(f"wine tests: all {len(tests)} tests checked, each Wine one uses the server fixture")
