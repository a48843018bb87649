#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing.
# Idempotent; needs root (or sudo) for apt-get.
set -euo pipefail

packages=(
  # toolchain and test framework
  build-essential cmake ninja-build pkg-config libgtest-dev ccache
  # the compiler of the test build, with its sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # a faster linker for the test programs
  lld
  # libraries the code calls
  zlib1g-dev libpugixml-dev libjpeg62-turbo-dev libpng-dev liblcms2-dev
  libfreetype-dev libfontconfig-dev libcairo2-dev libicu-dev libopenjp2-7-dev libraw-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev
  # sound output and audio capture devices
  libasound2-dev
  # forms and controls (tests run Qt offscreen; one shows a real window under Xvfb)
  qt6-base-dev xvfb xauth
  # the window system's own dialogs and buttons in the languages the program offers
  qt6-translations-l10n
  # the system's own translated error messages, and the locale tool the tests make a German locale with
  libc-l10n locales
  # the desktop shell opens files, folders and addresses with xdg-open
  xdg-utils
  # drives the real program under Xvfb for its screenshots
  xdotool
  # a window manager under Xvfb, so that the screenshots show title bars and dialogs as a user sees them
  openbox
  # fonts the font tests embed
  fonts-dejavu-core fonts-liberation2
  # the system face movies ask for by name, so that device text measures as they expect
  fonts-noto-core
  # independent programs the tests cross-check outputs with
  imagemagick giflib-tools libgif-dev gifsicle sox libjpeg-turbo-progs python3 file libxml2-utils
  libtiff-dev libtiff-tools libimage-exiftool-perl
  libopenjp2-tools libraw-bin ghostscript poppler-utils desktop-file-utils
  # loading images from a URL
  libcurl4-openssl-dev
  # scanner devices
  libsane-dev
  # scanimage: an independent reader of the test scanner the scanner tests compare with
  sane-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
