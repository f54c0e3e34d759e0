# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
# The libraries come from tools/win-deps.sh x86_64; tools/build-win.sh
# passes their prefix as TARVO_WIN_PREFIX.
set(TARVO_WIN_HOST x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
