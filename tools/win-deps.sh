#!/usr/bin/env bash
# Builds the static Windows libraries the installer links, for one target
# (x86_64 or i686), from Debian's source packages, with Debian's mingw-w64
# cross compilers. Prints the prefix they are installed in on its last line.
#
#   bash tools/win-deps.sh x86_64
#
# The prefix lies in a cache folder outside the clone ($TARVO_WIN_CACHE,
# else /var/cache/tarvo-win for root, else ~/.cache/tarvo-win), named after
# the target, the source versions and this recipe's revision; a finished
# prefix is reused, a missing or half-built one is (re)built package by
# package. Source packages come through a private apt configuration in the
# cache, so the system's apt sources and lists are left as they are.
# TARVO_WIN_JOBS (default 4) sets make's jobs; builds run under nice.
set -euo pipefail

# --cached: only say (exit 0 or 1) whether the target's prefix is built.
cached_only=0
if [ "${1:-}" = --cached ]; then cached_only=1; shift; fi
target=${1:?usage: win-deps.sh [--cached] x86_64|i686}
case "$target" in
  x86_64) host=x86_64-w64-mingw32 ;;
  i686) host=i686-w64-mingw32 ;;
  *) echo "win-deps.sh: unknown target '$target' (x86_64 or i686)" >&2; exit 2 ;;
esac

# Bumped whenever the way a package is configured changes.
recipe=2
jobs=${TARVO_WIN_JOBS:-4}
if [ -n "${TARVO_WIN_CACHE:-}" ]; then
  cache=$TARVO_WIN_CACHE
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/tarvo-win
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvo-win
fi

say() { echo "win-deps[$target]: $*" >&2; }

# Source versions, first fetchable one wins. Security updates whose sources
# have left the mirror are listed after an older one that stays.
declare -A candidates=(
  [zlib]="1:1.2.13.dfsg-1"
  [libpng1.6]="1.6.39-2+deb12u5 1.6.39-2"
  [curl]="7.88.1-10+deb12u15 7.88.1-10+deb12u5"
  [openssl]="3.0.20-1~deb12u2 3.0.17-1~deb12u2"
  [aria2]="1.36.0-1"
  [wxwidgets3.2]="3.2.2+dfsg-2"
  [googletest]="1.12.1-0.2"
  [nlohmann-json3]="3.11.2-2"
)
order=(zlib libpng1.6 nlohmann-json3 googletest curl openssl aria2 wxwidgets3.2)

if [ $cached_only = 1 ]; then
  key="recipe=$recipe host=$host"
  for pkg in "${order[@]}"; do
    found=
    for v in ${candidates[$pkg]}; do
      if [ -f "$cache/src/${pkg}_${v#*:}/.unpacked" ]; then found=$v; break; fi
    done
    [ -n "$found" ] || exit 1
    key+=$'\n'"$pkg=$found"
  done
  [ -f "$cache/$host-$(printf '%s' "$key" | sha256sum | cut -c1-12)/.complete" ]
  exit
fi

# --- the cross compilers and tools -------------------------------------
# One run at a time installs packages and fetches sources (apt's locks and
# the shared source folder); the builds themselves may overlap.
mkdir -p "$cache"
exec 9>"$cache/.fetch.lock"
flock 9
tools_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 dpkg-dev make cmake ninja-build
  pkg-config xz-utils bzip2 patch
  # what the Windows tests run with: Wine, Xvfb, the signing tool
  wine wine64 osslsigncode openssl xvfb xauth python3)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${tools_packages[@]}"; do
  installed "$p" || missing+=("$p")
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  # CI has updated the package lists once already.
  [ "${TARVO_SKIP_APT_UPDATE:-0}" = 1 ] || "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
# The 32-bit Wine loader that runs the i686 program's tests: Debian's
# wine32 of the i386 architecture. CI adds the architecture before its one
# package-list update (.ci/run); run by hand, the lists are updated once
# more when they hold no i386 list. A registry without the package only
# skips the i686 tests (tools/win-ci.sh says so), and an architecture added
# here in vain is taken out again.
if [ "$target" = i686 ] && ! installed wine32:i386 && [ "$(dpkg --print-architecture)" = amd64 ]; then
  added_i386=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    added_i386=1
  fi
  say "installing wine32:i386"
  if ! apt-cache show wine32:i386 >/dev/null 2>&1 && [ "${TARVO_SKIP_APT_UPDATE:-0}" != 1 ]; then
    "${sudo_cmd[@]}" apt-get update >&2 || true
  fi
  if ! DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y wine32:i386 >&2; then
    say "wine32:i386 cannot be installed: no 32-bit Wine for the i686 tests"
    if [ $added_i386 = 1 ]; then "${sudo_cmd[@]}" dpkg --remove-architecture i386 || true; fi
  fi
fi
CC=$host-gcc-posix
CXX=$host-g++-posix
command -v "$CXX" >/dev/null || { say "no $CXX"; exit 1; }

# --- private apt configuration for the source packages ------------------
aptdir=$cache/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/etc"
cat > "$aptdir/etc/sources.list.new" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
mv "$aptdir/etc/sources.list.new" "$aptdir/etc/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$aptdir/etc/sources.list" -o "Dir::Etc::SourceParts=$aptdir/etc/none"
  -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache=$aptdir/cache" -o "APT::Sandbox::User=root")
apt_updated=0
apt_update() {
  if [ $apt_updated = 0 ]; then
    apt-get "${apt_opts[@]}" update >&2
    apt_updated=1
  fi
}

# Fetches and unpacks (Debian patches applied) the first fetchable
# candidate version into $cache/src; sets version[pkg] and srcdir[pkg].
srcroot=$cache/src
mkdir -p "$srcroot"
declare -A version srcdir
fetch() {
  local pkg=$1 v dir
  for v in ${candidates[$pkg]}; do
    dir=$srcroot/${pkg}_${v#*:}
    if [ -f "$dir/.unpacked" ]; then version[$pkg]=$v; srcdir[$pkg]=$dir; return 0; fi
  done
  apt_update
  for v in ${candidates[$pkg]}; do
    dir=$srcroot/${pkg}_${v#*:}
    local dl=$srcroot/dl-${pkg}_${v#*:}
    rm -rf "$dl" "$dir"
    mkdir -p "$dl"
    if (cd "$dl" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$v" >&2); then
      (cd "$dl" && dpkg-source --no-check -x ./*.dsc "$dir" >&2)
      touch "$dir/.unpacked"
      rm -rf "$dl"
      version[$pkg]=$v; srcdir[$pkg]=$dir
      return 0
    fi
    say "$pkg $v cannot be fetched; trying the next version"
    rm -rf "$dl"
  done
  say "no version of $pkg can be fetched (${candidates[$pkg]})"
  exit 1
}

for pkg in "${order[@]}"; do fetch "$pkg"; done
flock -u 9
exec 9>&-

key=$( { echo "recipe=$recipe host=$host"; for pkg in "${order[@]}"; do echo "$pkg=${version[$pkg]}"; done; } )
hash=$(printf '%s' "$key" | sha256sum | cut -c1-12)
prefix=$cache/$host-$hash
if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi
mkdir -p "$prefix/.stamps" "$prefix/include" "$prefix/lib/pkgconfig"
printf '%s\n' "$key" > "$prefix/versions.txt"
work=$cache/work-$host-$hash
mkdir -p "$work"

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
run() { nice -n 19 "$@"; }
# The libraries are built for size, each function and object in a section
# of its own, so the program's link can drop what it never calls.
size_flags="-Os -ffunction-sections -fdata-sections"
cmake_cross=(-G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
  -DCMAKE_RC_COMPILER="$host-windres" -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$size_flags -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELEASE="$size_flags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include")
fresh() { rm -rf "$work/$1"; cp -a "${srcdir[$1]}" "$work/$1"; cd "$work/$1"; }
timed() {
  local pkg=$1 start=$SECONDS
  shift
  if [ -f "$prefix/.stamps/$pkg" ]; then return 0; fi
  # TARVO_WIN_ONLY: build just the packages named (to redo one by hand).
  if [ -n "${TARVO_WIN_ONLY:-}" ] && [[ " $TARVO_WIN_ONLY " != *" $pkg "* ]]; then return 0; fi
  say "building $pkg ${version[$pkg]}"
  # In the background so that set -e holds inside the step. Its processor
  # seconds (of all its processes) are the measure that a busy machine does
  # not stretch as it stretches the wall time.
  ( TIMEFORMAT='%0U %0S'; time { ( set -e; "$@" ) > "$work/$pkg.log" 2>&1; } ) 2> "$work/$pkg.cpu" &
  wait $! || { say "$pkg failed; last lines of $work/$pkg.log:"; tail -40 "$work/$pkg.log" >&2; exit 1; }
  local user=0 sys=0
  read -r user sys < "$work/$pkg.cpu" || true
  say "$pkg done in $((SECONDS - start)) s (processor time $((user + sys)) s)"
  touch "$prefix/.stamps/$pkg"
}

build_zlib() {
  fresh zlib
  # Debian's source leaves out win32/, so the library is made by hand, its
  # files compiled side by side.
  local sources=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees
    trees uncompr zutil)
  printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} nice -n 19 "$CC" $size_flags -c {}.c -o {}.o
  "$host-ar" rcs libz.a "${sources[@]/%/.o}"
  install -m644 libz.a "$prefix/lib/"
  install -m644 zlib.h zconf.h "$prefix/include/"
  cat > "$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_libpng() {
  fresh libpng1.6
  run cmake -S . -B build "${cmake_cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
  run cmake --build build -j"$jobs"
  run cmake --install build
}

build_nlohmann() {
  mkdir -p "$prefix/include/nlohmann"
  cp -a "${srcdir[nlohmann-json3]}/single_include/nlohmann/." "$prefix/include/nlohmann/"
  # The config package, so find_package(nlohmann_json) works as on Linux.
  fresh nlohmann-json3
  run cmake -S . -B build "${cmake_cross[@]}" -DJSON_BuildTests=OFF -DJSON_Install=ON
  run cmake --install build
}

build_googletest() {
  fresh googletest
  run cmake -S . -B build "${cmake_cross[@]}" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  run cmake --build build -j"$jobs"
  run cmake --install build
}

build_curl() {
  fresh curl
  # Schannel for TLS, the system's threads for name lookups, nothing else.
  run cmake -S . -B build "${cmake_cross[@]}" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DENABLE_THREADED_RESOLVER=ON -DENABLE_ARES=OFF -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=ON \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_TESTS=ON -DENABLE_MANUAL=OFF \
    -DBUILD_LIBCURL_DOCS=OFF -DCURL_STATICLIB=ON
  run cmake --build build -j"$jobs"
  run cmake --install build
}

build_openssl() {
  fresh openssl
  # Static libcrypto and libssl only: the engine's TLS, which then checks
  # certificates against the CA file it is given, as on Linux.
  local os_target=mingw64
  [ "$host" = x86_64-w64-mingw32 ] || os_target=mingw
  # Debian's pic patch makes the 32-bit assembly address through the ELF
  # global offset table, which COFF objects cannot hold.
  patch -R -p1 < debian/patches/pic.patch
  run perl ./Configure "$os_target" --prefix="$prefix" --libdir=lib no-shared no-module no-engine \
    no-legacy no-tests CC="$CC" CXX="$CXX" AR="$host-ar" RANLIB="$host-ranlib" \
    RC="$host-windres" CFLAGS="$size_flags"
  # The folders compiled in, where its configuration file is looked for,
  # lie where only administrators can write, not below a build path that
  # any user could make on C:. (Configure, on this host, would take a C:
  # path for one below the prefix.)
  local sys_dir="C:/Program Files/Common Files/SSL"
  run make -j"$jobs" OPENSSLDIR="$sys_dir" ENGINESDIR="$sys_dir/engines-3" MODULESDIR="$sys_dir/ossl-modules" \
    build_libs
  run make install_dev
}

build_aria2() {
  fresh aria2
  run ./configure --host="$host" --prefix="$prefix" --enable-libaria2 --enable-static --disable-shared \
    --with-openssl --without-wintls --without-gnutls --without-libnettle --without-libgmp \
    --without-libgcrypt --without-libcares --without-libssh2 --without-sqlite3 --without-libxml2 \
    --without-libexpat --without-libuv --disable-bittorrent --disable-metalink --disable-websocket \
    --disable-nls --with-libz ARIA2_STATIC=yes CC="$CC" CXX="$CXX" \
    CFLAGS="$size_flags" CXXFLAGS="$size_flags" \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
    ZLIB_CFLAGS="-I$prefix/include" ZLIB_LIBS="-L$prefix/lib -lz"
  grep -q '^#define HAVE_OPENSSL 1' config.h
  run make -j"$jobs" -C deps
  run make -j"$jobs" -C lib
  run make -j"$jobs" -C src libaria2.la
  run make -C src install-libLTLIBRARIES install-pkgconfigDATA
  run make -C src/includes install
  # The .pc leaves out the libraries a static libaria2 needs.
  sed -i 's|^Libs:.*|& -lssl -lcrypto -lz -lws2_32 -lwsock32 -lgdi32 -lcrypt32 -lsecur32 -lwinmm -liphlpapi -lpsapi -lbcrypt -luser32 -ladvapi32 -lkernel32|' \
    "$prefix/lib/pkgconfig/libaria2.pc"
}

build_wx() {
  fresh wxwidgets3.2
  # wxMSW, static, only base, net, core and adv; PNG and zlib from the
  # prefix, the regular-expression engine bundled.
  mkdir -p build-msw && cd build-msw
  run ../configure --host="$host" --prefix="$prefix" --with-msw --disable-shared --enable-unicode \
    --disable-debug_info --without-opengl --without-libtiff --without-libjpeg --without-liblzma \
    --without-libnotify --without-expat --with-libpng=sys --with-zlib=sys --with-regex=builtin \
    --disable-xrc --disable-html --disable-htmlhelp --disable-webview --disable-mediactrl \
    --disable-stc --disable-richtext --disable-propgrid --disable-ribbon --disable-aui \
    --disable-debugreport --disable-sound --disable-webrequest --disable-svg \
    --disable-tests --disable-precomp-headers \
    CC="$CC" CXX="$CXX" CFLAGS="$size_flags" CXXFLAGS="$size_flags" \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
  run make -j"$jobs"
  run make install
}

timed zlib build_zlib
# Three lanes, as the packages need each other: the toolkit after libpng
# (the longest, two thirds of the processor time); the download engine
# after OpenSSL, which it is built on; curl after the two small ones. Each
# lane has every job: while all run they share the processors, and once
# the two short ones are done the toolkit's still keeps its jobs busy.
( timed libpng1.6 build_libpng
  timed wxwidgets3.2 build_wx ) &
toolkit_lane=$!
( timed openssl build_openssl
  timed aria2 build_aria2 ) &
engine_lane=$!
( timed nlohmann-json3 build_nlohmann
  timed googletest build_googletest
  timed curl build_curl ) &
small_lane=$!
failed=0
for lane in $toolkit_lane $engine_lane $small_lane; do wait "$lane" || failed=1; done
[ $failed = 0 ] || { say "a build failed (logs in $work)"; exit 1; }

for pkg in "${order[@]}"; do
  [ -f "$prefix/.stamps/$pkg" ] || { say "$pkg is not built yet"; exit 1; }
done
touch "$prefix/.complete"
rm -rf "$work"
say "ready: $prefix"
echo "$prefix"
