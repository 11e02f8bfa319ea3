#!/usr/bin/env bash
# Builds the Windows SDK that cross-compiles LUMAVEX with MinGW-w64 on Debian 12: Qt 6.4.2 (qtbase: Core, Gui,
# Widgets, Network with Schannel, OpenGL, Concurrent, Test, Xml), QCoro 0.8.0 (Core, Network) and a static zlib
# 1.2.13, all from source, plus nlohmann-json's headers. Debian's own Qt 6.4.2 serves as the host tools (moc, rcc, uic).
# Usage: build-sdk.sh PREFIX   (about 10 minutes on 8 cores; needs deb-src access to Debian's archive)
# The tarball qt6.4.2-mingw-w64-x86_64.tar.xz in ../shared/windows-sdk/ was built with these steps and flags.
set -euo pipefail
PREFIX=$(realpath -m "${1:?usage: build-sdk.sh PREFIX}")
HERE=$(cd "$(dirname "$0")" && pwd)
W=$(mktemp -d -t windows-sdk.XXXX)
apt-get install -y -q --no-install-recommends g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools \
  nlohmann-json3-dev cmake ninja-build dpkg-dev xz-utils >/dev/null
cat >/etc/apt/sources.list.d/lumavex-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
apt-get update -q >/dev/null
# QCoro's source tarball: QCORO_TARBALL, else beside this script, else beside the SDK tarball in ../shared/windows-sdk/.
QCORO=${QCORO_TARBALL:-}
for c in "$HERE/qcoro-0.8.0.tar.gz" "$HERE/../../../shared/windows-sdk/qcoro-0.8.0.tar.gz"; do
  [ -n "$QCORO" ] || { [ -f "$c" ] && QCORO=$(realpath "$c"); }
done
[ -n "$QCORO" ] || { echo "build-sdk.sh: QCoro 0.8.0's source tarball is missing (set QCORO_TARBALL)" >&2; exit 1; }
cd "$W" && apt-get source --download-only qt6-base zlib >/dev/null 2>&1
tar xf qt6-base_6.4.2+dfsg.orig.tar.xz && tar xf zlib_1.2.13.dfsg.orig.tar.bz2 && tar xf "$QCORO"
cat >"$W/mingw.cmake" <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
# Debian's source drops the tablet header (wintab.h), so tablet events are off; Qt 6.4.2's Windows plugin does not
# build without OpenGL, so desktop OpenGL is on.
cmake -S qtbase-everywhere-src-6.4.2 -B qt-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$W/mingw.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_opengl=ON -DFEATURE_opengl_desktop=ON -DFEATURE_opengl_dynamic=OFF -DINPUT_opengl=desktop \
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF >/dev/null
cmake --build qt-build --parallel "$(nproc)" >/dev/null && cmake --install qt-build >/dev/null
# zlib: the static library and its headers (Debian's source has no win32/ resource, so only the static target).
cmake -S zlib-1.2.13.dfsg -B zlib-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$W/mingw.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build zlib-build --target zlibstatic >/dev/null
install -D zlib-build/libzlibstatic.a "$PREFIX/lib/libz.a"
install -m 644 zlib-1.2.13.dfsg/zlib.h zlib-build/zconf.h "$PREFIX/include/"
"$PREFIX/bin/qt-cmake" -S qcoro-0.8.0 -B qcoro-build -G Ninja -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
  -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF \
  -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF >/dev/null
cmake --build qcoro-build >/dev/null && cmake --install qcoro-build >/dev/null
mkdir -p "$PREFIX/share/cmake" "$PREFIX/share/licenses/qtbase" "$PREFIX/share/licenses/qcoro" "$PREFIX/share/licenses/zlib"
cp -r /usr/include/nlohmann "$PREFIX/include/" && cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
cp -r qtbase-everywhere-src-6.4.2/LICENSES/* "$PREFIX/share/licenses/qtbase/"
cp qcoro-0.8.0/LICENSE "$PREFIX/share/licenses/qcoro/"
sed -n '/Copyright (C)/,/madler@alumni/p' zlib-1.2.13.dfsg/zlib.h >"$PREFIX/share/licenses/zlib/LICENSE"
rm -rf "$W" /etc/apt/sources.list.d/lumavex-src.sources
echo "$PREFIX"
