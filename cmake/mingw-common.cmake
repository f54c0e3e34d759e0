# Shared part of the mingw-x86_64 and mingw-i686 toolchain files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

if(NOT TARVO_WIN_PREFIX AND DEFINED ENV{TARVO_WIN_PREFIX})
  set(TARVO_WIN_PREFIX $ENV{TARVO_WIN_PREFIX})
endif()
if(NOT TARVO_WIN_PREFIX OR NOT EXISTS "${TARVO_WIN_PREFIX}/.complete")
  message(FATAL_ERROR "TARVO_WIN_PREFIX must name a finished prefix of tools/win-deps.sh "
    "(got '${TARVO_WIN_PREFIX}'); tools/build-win.sh sets it.")
endif()
set(TARVO_WIN_PREFIX ${TARVO_WIN_PREFIX} CACHE PATH "Prefix of the Windows libraries (tools/win-deps.sh)")
# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WIN_PREFIX)

set(CMAKE_C_COMPILER ${TARVO_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_WIN_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH ${TARVO_WIN_PREFIX} /usr/${TARVO_WIN_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR} ${TARVO_WIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(wxWidgets_CONFIG_EXECUTABLE ${TARVO_WIN_PREFIX}/bin/wx-config)

# One self-contained program: the compiler's runtime and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs that ctest runs go through Wine: the 64-bit loader in a
# 64-bit prefix, which starts a 32-bit program through Debian's wine32
# (WoW64, as a 32-bit program runs on 64-bit Windows). The Wine prefix is
# the build folder's own, so the registry tests write to no one else's.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh --prefix=${CMAKE_BINARY_DIR}/wineprefix)
