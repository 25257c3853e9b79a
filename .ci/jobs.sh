# The jobs that .ci/run lists, and how it runs them, sourced by it: `start
# NAME COMMAND...` runs a command in the background once a processor is free,
# its output in a log of its own, and `finish` waits for every job started,
# printing the whole log of each that failed; `left_behind` fails where
# they left anything in TMPDIR. The jobs work in $scratch, which .ci/run
# makes.

slots=$(nproc)
mkdir -p "$scratch/logs"
declare -A job_names=() job_starts=()
failed_jobs=()
reap() {
  local pid status=0 name
  wait -n -p pid || status=$?
  name=${job_names[$pid]}
  unset "job_names[$pid]"
  if ((status)); then
    failed_jobs+=("$name")
    echo "---- $name: failed (status $status); its output:"
    cat "$scratch/logs/$name.log"
    echo "---- end of $name"
  else
    echo "$name: passed in $((SECONDS - job_starts[$name])) s"
  fi
}
start() {
  local name=$1
  shift
  while ((${#job_names[@]} >= slots)); do reap; done
  job_starts[$name]=$SECONDS
  ("$@") >"$scratch/logs/$name.log" 2>&1 </dev/null &
  job_names[$!]=$name
}
left_behind() {
  local left
  left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -printf '%f\n')
  if [ -n "$left" ]; then
    echo "the jobs left in TMPDIR:" $left >&2
    exit 1
  fi
}
finish() {
  while ((${#job_names[@]})); do reap; done
  if ((${#failed_jobs[@]})); then
    echo "failed: ${failed_jobs[*]}" >&2
    exit 1
  fi
}

# A release workflow, built with its warnings as errors, tested, and packed
# into build/packages/.
release_workflow() {
  local preset=$1 workflow=package-$1
  [ "$preset" != package ] || workflow=package
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --workflow --preset "$workflow"
}

# Running needs a compiler and nothing more: without GoogleTest and Python the
# release build configures, builds and prints the eight lines. Asked for its
# tests, a build without GoogleTest stops and names the package to install.
release_without_test_tools() {
  cmake --preset release -B "$scratch/release" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
  cmake --build "$scratch/release"
  cmp <("$scratch/release/eight-queens" </dev/null) <(printf '%s\n' 0 4 7 5 2 6 1 3)
  if cmake --preset dev -B "$scratch/no-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$scratch/no-gtest.log" 2>&1 || ! grep -q libgtest-dev "$scratch/no-gtest.log"; then
    cat "$scratch/no-gtest.log"
    echo "a test build without GoogleTest should stop and name libgtest-dev" >&2
    return 1
  fi
  echo "release build without the test tools: builds and runs"
}

# Apple's linker makes no static programs, so on a Mac the release build links
# the system's runtime. No Mac is here: configured as for one, its link lines
# must not ask for -static, and the static start-up floor must be left out.
release_for_macos() {
  cmake --preset release -B "$scratch/darwin" -DCMAKE_SYSTEM_NAME=Darwin \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER_WORKS=ON \
    -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_INSTALL_NAME_TOOL=/bin/true
  grep -q '^build eight-queens:' "$scratch/darwin/build.ninja"
  if grep -E '^ *LINK_(FLAGS|LIBRARIES) = .*-static' "$scratch/darwin/build.ninja" ||
    grep -q '^build startup-baseline' "$scratch/darwin/build.ninja"; then
    echo "the release build for macOS asks for a static program" >&2
    return 1
  fi
  echo "release build for macOS: links the system's runtime"
}

# The source archive, as a distribution takes it: written by the
# source-archive target and unpacked where there is no .git, it configures,
# builds and passes the test workflow, which then knows the commit from
# cmake/commit.txt alone.
source_archive_tests() {
  local packages="$scratch/source-archive/packages" unpacked="$scratch/source-archive/unpacked"
  cmake -S . -B "$scratch/source-archive/build" -G Ninja -DBUILD_TESTING=OFF \
    -DEIGHT_QUEENS_PACKAGES="$packages"
  cmake --build "$scratch/source-archive/build" --target source-archive
  mkdir "$unpacked"
  tar -xzf "$packages"/sources/eight-queens-*.tar.gz -C "$unpacked"
  cd "$unpacked"/eight-queens-*/
  if [ -e .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
    echo "the unpacked source archive is in a git checkout" >&2
    return 1
  fi
  cmake --workflow --preset test
}

# The layout of the C++, and the scripts, each by its own checker: the
# packing program, the tests and the tools in Python for names that are
# unused or undefined.
formatting() {
  git ls-files -z 'bench/*.c' 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' |
    xargs -0 clang-format --dry-run -Werror
  for script in bench/startup.sh bench/instructions.sh .ci/run .ci/install .ci/jobs.sh \
    tools/check-reproducible; do
    bash -n "$script"
  done
  pyflakes3 packaging tests tools/publish-release tools/publishing tools/check-release \
    bench/page-lighthouse
  sh -n cmake/toolchains/wasi/wasi-run
  for script in web/*.js web/*.mjs cmake/toolchains/wasi/*.mjs tests/browser/*.mjs \
    tools/publishing/*.js; do
    node --check "$script"
  done
  echo "formatting: clean"
}

# The release as a whole, as the workflows packed it: its bills of materials
# against CycloneDX's schema with its own library, and for what the schema
# cannot see; the source archive, and the C library's source of every
# version they name, fetched and checked from the mirror's signed index; and
# all of it published, unsigned, by tools/publish-release, which refuses a
# release that is not whole: an artifact missing or stray, a checksum or a
# bill of materials that does not describe its artifact, a source missing.
whole_release() {
  (cd tools/check-sboms && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error &&
    node check-sboms.mjs ../../build/packages)
  cmake --build build/package --target source-archive release-sources
  (cd build/packages/sources && sha256sum -c ./*.sha256)
  env -u EIGHT_QUEENS_SIGNING_KEY tools/publish-release --url https://releases.example.invalid \
    build/packages "$scratch/publish"
}
