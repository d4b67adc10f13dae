# The ray tracer installed as a package: a project of its own finds it with
# find_package(GlimmerfallRaytrace), links Glimmerfall::raytrace, builds the
# README's example and runs it.
. "$(dirname "$0")/lib.sh"
cd "$work"
cmake --install "$binary_dir" --prefix "$work/prefix" >install.txt 2>&1 || { cat install.txt >&2; fail "install failed"; }
for f in bin/glimmerfall bin/glimmerfall-play bin/glimmerfall-capture bin/glimmerfall-render share/glimmerfall/song.mptm \
  include/glimmerfall/raytrace.h lib/cmake/GlimmerfallRaytrace/GlimmerfallRaytraceConfig.cmake; do
  [ -s "prefix/$f" ] || fail "not installed: $f"
done
mkdir consumer
# The example as the README shows it, taken from there so the two cannot
# drift apart.
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$source_dir/README.md" >consumer/example.c
[ -s consumer/example.c ] || fail "no C example in the README"
cat >consumer/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C CXX)
find_package(GlimmerfallRaytrace 1 REQUIRED)
add_executable(example example.c)
target_link_libraries(example PRIVATE Glimmerfall::raytrace)
CMAKE
# A sanitized build's library needs the sanitizer's runtime in the program.
sanitize=$(sed -n 's/^GLIMMERFALL_SANITIZE:STRING=//p' "$binary_dir/CMakeCache.txt")
flags=""
[ -n "$sanitize" ] && flags="-fsanitize=$sanitize"
cmake -S consumer -B consumer/build -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >configure.txt 2>&1 || { cat configure.txt >&2; fail "the consumer does not configure"; }
cmake --build consumer/build >build.txt 2>&1 || { cat build.txt >&2; fail "the consumer does not build"; }
consumer/build/example >out.txt 2>&1
status=$?
cat out.txt
[ $status -eq 0 ] || fail "the example exited with $status"
grep -q '^no error: centre pixel key 0 at t 3' out.txt || fail "the example did not see its triangle"
echo PASS
