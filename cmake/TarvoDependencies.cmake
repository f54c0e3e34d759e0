# Every dependency is a Debian package; nothing is fetched by the build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net core base)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(ARIA2 REQUIRED IMPORTED_TARGET libaria2)

# One interface target for the toolkit, so the rest of the tree just links it.
add_library(tarvo_wx INTERFACE)
target_include_directories(tarvo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tarvo_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(tarvo_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(tarvo_wx INTERFACE ${wxWidgets_LIBRARIES})
