# Installs the Debian packages named as arguments that are not installed yet.
install_missing_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

BUILD_PACKAGES=(cmake ninja-build g++)
# The terminal tests: tmux, and an xterm window under Xvfb (with its fonts)
# pictured by ImageMagick's import.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev dpkg-dev file man-db mandoc lintian strace
  tmux xterm xvfb xfonts-base imagemagick)
# The tree's habits (tests/structure): its layout, by clang-format 14, and
# its static checks, by clang-tidy 14 and its parallel runner.
TEST_PACKAGES+=(clang-format-14 clang-tidy-14)
# ACL entries on game files, set and read by the tests.
TEST_PACKAGES+=(acl)
# Game directories on FAT and exFAT images, mounted through FUSE.
TEST_PACKAGES+=(dosfstools fusefat exfatprogs exfat-fuse)
# The power-loss test: its disk recorder (libfuse3, found through pkg-config)
# and the file systems it puts a game on.
TEST_PACKAGES+=(libfuse3-dev pkgconf e2fsprogs xfsprogs btrfs-progs)
# The sanitizer pass and the fuzz targets: clang with its libFuzzer and
# sanitizer runtimes.
CLANG_PACKAGES=(clang libclang-rt-14-dev)
# The Windows programs: the MinGW-w64 cross compiler, groff to render the
# manual pages as text for their zip, and Wine to test them.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix groff-base wine wine64)
# The programs for other hosts (scripts/foreign-hosts): Debian's cross
# compilers for armhf, arm64 and s390x, which bring the targets' C and C++
# libraries, and qemu-user to run the static programs they build; the
# sources of GoogleTest (package googletest, which libgtest-dev brings too)
# build it for each target, and those of the locales (package locales) make
# each target's C.UTF-8 locale in its byte order. Set up for an amd64
# machine, the one the tests run on; none elsewhere.
CROSS_PACKAGES=()
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then
  CROSS_PACKAGES=(g++-arm-linux-gnueabihf g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static
    googletest locales)
fi
