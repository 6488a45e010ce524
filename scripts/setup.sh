# What ./run, ./test and bench/run share: installing what is missing on Debian 12, and building.
# Sourced from the project's root. Each step costs next to nothing when there is nothing to do.

BUILD_PACKAGES=(
  ca-certificates ccache cmake g++ ninja-build pkg-config
  libarchive-dev libboost1.81-dev libbrotli-dev libcurl4-openssl-dev libfmt-dev libgmock-dev
  libgtest-dev libicu-dev libleveldb-dev libplist-dev libprotozero-dev libqrcodegencpp-dev
  libssl-dev libtomlplusplus-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev zlib1g-dev
  bubblewrap fonts-noto-cjk procps xdg-utils
  # CPack needs these for a .deb.
  dpkg-dev file
)
TEST_PACKAGES=(
  clang-format-19 curl librsvg2-bin locales minisign openbox openssl python3 unzip webkit2gtk-driver xclip
  xdotool xvfb
  zbar-tools zip
  # A session bus and an SSH agent that a phone's Codex must not reach.
  dbus-daemon openssh-client
  # A kill at each file operation, in the interruption test.
  strace
)
# Only for the passes of ./test --thorough.
THOROUGH_PACKAGES=(clang-19 clang-tidy-19 libc++-19-dev libc++abi-19-dev libclang-rt-19-dev)

BUILD_DIR=build/release

install_packages() {
  local missing=() package sudo=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  echo "Installing ${missing[*]}"
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installs a directory's lock file, unless that very file is what was last installed there.
install_node_modules() {
  cmp -s "$1/package-lock.json" "$1/node_modules/.installed" && return 0
  (cd "$1" && npm ci --ignore-scripts)
  cp "$1/package-lock.json" "$1/node_modules/.installed"
}

# Any further packages are installed with those that the build needs.
prepare_build() {
  local node=()
  command -v node >/dev/null && command -v npm >/dev/null || node=(nodejs npm)
  install_packages "${BUILD_PACKAGES[@]}" "${node[@]}" "$@"
  install_node_modules .
}

prepare_tests() {
  prepare_build "${TEST_PACKAGES[@]}"
  install_node_modules tests
}

# build RELAY_URL [TARGET...]. With an empty URL the relay is the one in product.json.
build() {
  local relay=$1
  shift
  if [[ ! -f $BUILD_DIR/build.ninja ]] ||
    ! grep -qxF "ORVANA_RELAY_URL:STRING=$relay" $BUILD_DIR/CMakeCache.txt; then
    cmake --preset release --log-level=WARNING "-DORVANA_RELAY_URL:STRING=$relay" >/dev/null
  fi
  cmake --build $BUILD_DIR ${1:+--target "$@"}
}
