#!/usr/bin/env bash
# Makes sure that clang++ can build a libFuzzer target with the address
# and undefined-behaviour sanitizers. When it cannot and we are root, the
# Debian packages clang and libclang-rt-14-dev are installed with apt-get;
# otherwise the reason is printed and the status is 1.
set -u
probe() {
  local dir
  dir="$(mktemp -d)" || return 1
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >"$dir/log" 2>&1
  local status=$?
  rm -rf "$dir"
  return $status
}
command -v clang++ >/dev/null 2>&1 && probe && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "clang++ with the libFuzzer runtime is missing (Debian: clang, libclang-rt-14-dev)," \
    "and installing it needs root" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "clang++ with the libFuzzer runtime is missing and there is no apt-get to install it" >&2
  exit 1
fi
echo "installing clang and libclang-rt-14-dev for the fuzz build" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq && apt-get install -y -qq clang libclang-rt-14-dev >/dev/null || {
  echo "apt-get could not install clang and libclang-rt-14-dev" >&2
  exit 1
}
command -v clang++ >/dev/null 2>&1 && probe && exit 0
echo "clang++ still cannot build a libFuzzer target after the installation" >&2
exit 1
