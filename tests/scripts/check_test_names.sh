#!/bin/sh
# Lists the tests of each test program given and fails when a parameterised
# test shows its parameter as raw object bytes ("24-byte object <...>"),
# which happens for a parameter type without a printer.
status=0
for program in "$@"; do
  if ! list=$("$program" --gtest_list_tests); then
    echo "$program: the test list failed"
    status=1
    continue
  fi
  bytes=$(printf '%s\n' "$list" | grep -E '[0-9]+-byte object')
  if [ -n "$bytes" ]; then
    echo "$program:"
    printf '%s\n' "$bytes"
    status=1
  fi
done
exit $status
