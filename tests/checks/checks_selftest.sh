#!/usr/bin/env bash
# The checks themselves: each passes on a small tree that keeps its rule
# and fails on one that breaks it, so that a check that stopped looking
# cannot pass the real tree unnoticed.
# Usage: checks_selftest.sh <folder of the checks>
set -euo pipefail
checks=$(cd "${1:?folder of the checks}" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
expect_pass() { "$checks/$1" "$tree" >/dev/null 2>&1 || fail "$1 rejects a tree that keeps its rule ($2)"; }
expect_fail() { ! "$checks/$1" "$tree" >/dev/null 2>&1 || fail "$1 accepts a tree that breaks its rule ($2)"; }

# A tree whose sources are all listed, in each of the spellings the build
# files use.
mkdir -p "$tree/lib/src" "$tree/lib/tests" "$tree/fuzz" "$tree/build-x"
touch "$tree/lib/src/a.cpp" "$tree/lib/src/b.cpp" "$tree/lib/src/d.cpp" "$tree/lib/tests/a_test.cpp" \
      "$tree/fuzz/f.cpp"
echo 'add_subdirectory(lib)' > "$tree/CMakeLists.txt"
cat > "$tree/lib/CMakeLists.txt" <<'CM'
set(LIB_SOURCES
  src/a.cpp)
add_library(lib ${LIB_SOURCES} "${CMAKE_CURRENT_SOURCE_DIR}/src/b.cpp")
add_executable(t ${CMAKE_SOURCE_DIR}/lib/tests/a_test.cpp)
CM
echo 'add_executable(f f.cpp ${VX_ROOT}/lib/src/a.cpp ../lib/./src/d.cpp)' > "$tree/fuzz/CMakeLists.txt"
# Build trees are no part of the sources.
touch "$tree/build-x/generated.cpp"
echo 'file(GLOB X *.cpp)' > "$tree/build-x/CMakeLists.txt"
# Sample files of the scripts' own checks are no sources either.
mkdir -p "$tree/tests/checks/a_check.samples/bad"
touch "$tree/tests/checks/a_check.samples/bad/a.cpp"
expect_pass no_file_glob.sh "lists only"
expect_pass sources_listed.sh "every source listed"

# A wildcard, in any spelling CMake accepts.
for line in 'file(GLOB X src/*.cpp)' 'FILE (GLOB_RECURSE X *.cpp)' 'file(  glob X *.cpp)'; do
  echo "$line" > "$tree/lib/extra.cmake"
  expect_fail no_file_glob.sh "$line"
done
rm "$tree/lib/extra.cmake"

# A source in no list, and one named only in a comment.
touch "$tree/lib/src/c.cpp"
expect_fail sources_listed.sh "lib/src/c.cpp unlisted"
echo '# src/c.cpp stays out' >> "$tree/lib/CMakeLists.txt"
expect_fail sources_listed.sh "lib/src/c.cpp named in a comment only"
echo 'target_sources(lib PRIVATE src/c.cpp)' >> "$tree/lib/CMakeLists.txt"
expect_pass sources_listed.sh "lib/src/c.cpp listed"
# A list file included from elsewhere names its sources from its own folder.
touch "$tree/lib/src/e.cpp"
echo 'set(MORE ${CMAKE_CURRENT_LIST_DIR}/src/e.cpp)' > "$tree/lib/sources.cmake"
expect_pass sources_listed.sh "lib/src/e.cpp listed from the list file's folder"
echo 'set(MORE ${CMAKE_CURRENT_LIST_DIR}/e.cpp)' > "$tree/lib/sources.cmake"
expect_fail sources_listed.sh "lib/src/e.cpp listed under the wrong folder"
rm "$tree/lib/src/e.cpp" "$tree/lib/sources.cmake"
# The driver's core: what it may include, and what it may not.
core="$tree/driver/core"
mkdir -p "$core/tests" "$tree/driver/flow" "$tree/driver/model" "$tree/driver/settings" \
         "$tree/driver/FilterProcess"
printf '#include "core/B.h"\n#include "tags/Tags.h"\n#include "TovClassLib/X.h"\n#include "model/CommandBlock.h"\n#include "kit/tag.h"\n#include <string>\n' \
  > "$core/A.cpp"
# A test of the core may use the whole driver.
echo '#include "flow/ReadLoop.h"' > "$core/tests/a_test.cpp"
expect_pass core_include_direction.sh "core includes core, tags, TovClassLib, protocol and layers"
for inc in flow/ReadLoop.h settings/TagValueList.h FilterProcess/FilterRecord.h model/RuvaDriver.h \
           model/ModelInquiry.h; do
  echo "#include \"$inc\"" > "$core/C.h"
  expect_fail core_include_direction.sh "core includes $inc"
done
# No file of the core is let off: the model's inquiry is refused in the
# file that once had it too.
rm "$core/C.h"
echo '#include "model/ModelInquiry.h"' > "$core/StartDriver.cpp"
expect_fail core_include_direction.sh "core/StartDriver.cpp includes model/ModelInquiry.h"
# Error codes: a bare one in code is refused; in a comment, in a test, in
# the list itself or inside a longer number it is not one.
mkdir -p "$tree/kit/include/kit" "$tree/driver/core/tests"
echo 'X(PIX_ERR_NO_PAGE, -4401, "no page")' > "$tree/kit/include/kit/pixerr.inc"
printf 'int a = PIX_ERR_NO_PAGE;  // -4401\nint b = 1-44010;\n' > "$tree/driver/core/E.cpp"
echo 'EXPECT_EQ(code, -4401);' > "$tree/driver/core/tests/e_test.cpp"
expect_pass no_bare_error_codes.sh "codes by name"
echo 'int c = -4401;' >> "$tree/driver/core/E.cpp"
expect_fail no_bare_error_codes.sh "a bare -4401"
# Build scripts: one that configures through the cache passes, one that
# leaves it out (or passes its arguments on one configure step only) fails.
mkdir -p "$tree/scripts"
printf '. "$root/scripts/compile-cache"\ncmake -S "$root" -B b \\\n  "${vx_cache_args[@]}"\n' > "$tree/scripts/run"
expect_pass builds_through_cache.sh "configures through the cache"
printf 'cmake -S "$root" -B b >/dev/null\n' > "$tree/scripts/run"
expect_fail builds_through_cache.sh "scripts/run without the cache"
printf '. "$root/scripts/compile-cache"\ncmake -S a -B b "${vx_cache_args[@]}"\ncmake -S c -B d\n' > "$tree/scripts/run"
expect_fail builds_through_cache.sh "a second configure step without its arguments"
echo "checks behave"
