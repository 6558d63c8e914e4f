#!/usr/bin/env bash
# Installs what building and testing Velnor needs, from Debian's packages.
# Does nothing when everything is already there.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libgtest-dev googletest tmux man-db groff-base strace parallel)
case "${1:-}" in
  --bench) packages+=(libfann-dev libbenchmark-dev python3-sklearn) ;;
  --fuzz) packages+=(clang) ;;  # its libFuzzer runtime: see below
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
install() {
  echo "Installing: $*"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"
}
[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"

# libFuzzer comes with clang's runtime libraries, which Debian packages
# apart (libclang-rt-N-dev, only recommended by clang): install it when a
# program built with -fsanitize=fuzzer does not link.
links_libfuzzer() {
  local dir
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
  local status=$?
  rm -rf "$dir"
  return $status
}
if [ "${1:-}" = "--fuzz" ] && ! links_libfuzzer; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  install "libclang-rt-$major-dev"
  links_libfuzzer || { echo "clang++ cannot link libFuzzer programs" >&2; exit 1; }
fi
exit 0
