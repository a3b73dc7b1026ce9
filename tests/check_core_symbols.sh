#!/bin/sh
# Lists what the game core library needs from outside itself and fails on
# anything beyond the model PC's services and the four memory functions a
# freestanding C++ compiler may call: no heap, no exceptions, no RTTI, no
# library.
set -eu
lib="$1"
defined=$(nm -C --defined-only "$lib" 2>/dev/null | awk 'NF>=3 {sub(/^[^ ]+ [^ ]+ /, ""); print}' | sort -u)
undefined=$(nm -C -u "$lib" 2>/dev/null | awk 'NF>=2 {sub(/^ *U /, ""); print}' | sort -u)
bad=$(printf '%s\n' "$undefined" | grep -vxF -e "$defined" | grep -v \
    -e '^pc::' -e '^memcpy$' -e '^memset$' -e '^memmove$' -e '^memcmp$' \
    -e '^__asan' -e '^__ubsan' -e '^__sanitizer' -e '^_GLOBAL_OFFSET_TABLE_$' -e '^__stack_chk_fail$' \
    -e '^$' || true)
if [ -n "$bad" ]; then
    echo "the game core uses what a freestanding build cannot have:"
    printf '%s\n' "$bad" | sed 's/^/  /'
    exit 1
fi
echo "the game core needs only the model PC's services"
