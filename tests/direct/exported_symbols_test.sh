#!/usr/bin/env bash
# The dynamic symbols each built binary defines are exactly its format's entry points.
# Usage: exported_symbols_test.sh VST3-LIBRARY LV2-LIBRARY STANDALONE
set -uo pipefail

failed=0

check() {
    local binary="$1" expected="$2" actual
    if [ ! -f "$binary" ]; then
        echo "missing: $binary"
        failed=1
        return
    fi
    # Symbols a program copies from the libraries it links (copy relocations such as
    # _ZTISt9bad_alloc@GLIBCXX_3.4) carry the library's version and are not the binary's own.
    actual="$(nm -D --defined-only "$binary" | awk '{ print $NF }' | grep -v '@' | sort | tr '\n' ' ' | sed 's/ $//')"
    echo "$binary: $(nm -D --defined-only "$binary" | wc -l) defined dynamic symbols," \
         "$(nm -D --defined-only "$binary" | grep -c ' fftwf_') of them FFTW's"
    if [ "$actual" != "$expected" ]; then
        echo "  FAIL: expected exactly: ${expected:-none}; the first of the others:"
        tr ' ' '\n' <<<"$actual" | grep -vxF -f <(tr ' ' '\n' <<<"$expected") | head -n 8 | sed 's/^/    /'
        failed=1
    else
        echo "  ok: ${actual:-none}"
    fi
}

check "$1" "GetPluginFactory ModuleEntry ModuleExit"
check "$2" "lv2_descriptor lv2ui_descriptor"
check "$3" ""
exit $failed
