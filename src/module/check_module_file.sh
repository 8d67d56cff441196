#!/bin/sh
# The module file as the host sees it: it imports from KERNEL32.dll and msvcrt.dll only,
# exports nothing (the linker always writes an export directory; it must list no entry),
# and imports no debug-output call.
objdump=$1
dll=$2
headers=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
status=0
names=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
if [ "$names" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "imported libraries: $names(expected KERNEL32.dll msvcrt.dll)"
  status=1
fi
# "Number in:" is followed by the two counts of the export directory.
counts=$(printf '%s\n' "$headers" | sed -n '/^Number in:/{n;p;n;p;}' | awk '{print $NF}' | tr '\n' ' ')
case "$counts" in
  "" | "00000000 00000000 ") ;;
  *) echo "exported entries: $counts"; status=1 ;;
esac
if printf '%s\n' "$headers" | grep -q "OutputDebugString"; then
  echo "the module imports OutputDebugString"
  status=1
fi
[ $status -eq 0 ] && echo "imports: $names; no exports; no debug output"
exit $status
