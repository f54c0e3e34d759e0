# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads).
# The libraries come from tools/win-deps.sh i686; tools/build-win.sh
# passes their prefix as TARVO_WIN_PREFIX.
set(TARVO_WIN_HOST i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
