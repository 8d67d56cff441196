#!/bin/sh
# Fails when a tracked C++ file is not formatted as .clang-format says.
cd "$(dirname "$0")/.." || exit 1
files=$(git ls-files '*.cpp' '*.hpp' 2>/dev/null)
[ -z "$files" ] && exit 0
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
