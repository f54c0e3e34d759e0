# Every dependency is a Debian package; nothing is fetched by the build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# The toolkit twice: its base and net libraries alone for the services, and
# with core for the window.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net base)
set(TARVO_WX_BASE_LIBRARIES ${wxWidgets_LIBRARIES})
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net core base)
find_package(CURL REQUIRED)
if(WIN32)
  # Windows (cmake/mingw-*.cmake): the libraries of tools/win-deps.sh.
  # The code signature goes through the system's trust check and crypto
  # API, so there is no OpenSSL.
  add_library(tarvo_system_libs INTERFACE)
  target_link_libraries(tarvo_system_libs INTERFACE
    wintrust crypt32 iphlpapi ws2_32 shell32 advapi32 ole32 version)
else()
  find_package(OpenSSL REQUIRED)
  add_library(tarvo_system_libs INTERFACE)
  target_link_libraries(tarvo_system_libs INTERFACE OpenSSL::SSL OpenSSL::Crypto)
endif()
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(ARIA2 REQUIRED IMPORTED_TARGET libaria2)

# The toolkit as two interface targets: tarvo_wx_base (base and net, no
# windows) for the services, tarvo_wx (the whole toolkit) for the window.
# Both compile with the same flags so that the toolkit's classes have one
# layout in every file.
add_library(tarvo_wx_base INTERFACE)
target_include_directories(tarvo_wx_base SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tarvo_wx_base INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(tarvo_wx_base INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(tarvo_wx_base INTERFACE ${TARVO_WX_BASE_LIBRARIES})
if(WIN32)
  # <windows.h> first, through wx's wrapper, which puts winsock2 before it
  # and takes back the macros that break wx headers (GetClassInfo, ...);
  # a library header would otherwise bring them in ahead of the wx headers.
  target_compile_options(tarvo_wx_base INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include wx/msw/wrapwin.h>")
endif()
add_library(tarvo_wx INTERFACE)
target_link_libraries(tarvo_wx INTERFACE ${wxWidgets_LIBRARIES} tarvo_wx_base)
