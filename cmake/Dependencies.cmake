# Dependencies built by scripts/setup into MARLO_DEPS (see the toolchain file).
if(NOT MARLO_DEPS)
  message(FATAL_ERROR "Configure with cmake/toolchain-i686-w64-mingw32.cmake (cmake --preset mingw)")
endif()

add_library(deps_curl STATIC IMPORTED GLOBAL)
set_target_properties(deps_curl PROPERTIES
  IMPORTED_LOCATION "${MARLO_DEPS}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${MARLO_DEPS}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt")
add_library(CURL::libcurl ALIAS deps_curl)

add_library(deps_minizip STATIC IMPORTED GLOBAL)
set_target_properties(deps_minizip PROPERTIES
  IMPORTED_LOCATION "${MARLO_DEPS}/lib/libminizip.a"
  INTERFACE_INCLUDE_DIRECTORIES "${MARLO_DEPS}/include/minizip"
  INTERFACE_COMPILE_DEFINITIONS "NOCRYPT;NOUNCRYPT"
  INTERFACE_LINK_LIBRARIES "-l:libz.a")
add_library(Minizip::minizip ALIAS deps_minizip)

add_library(deps_pugixml STATIC IMPORTED GLOBAL)
set_target_properties(deps_pugixml PROPERTIES
  IMPORTED_LOCATION "${MARLO_DEPS}/lib/libpugixml.a"
  INTERFACE_INCLUDE_DIRECTORIES "${MARLO_DEPS}/include")
add_library(Pugixml::pugixml ALIAS deps_pugixml)

# Header-only; only rapidjson/ is exposed, never the host's /usr/include.
add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson SYSTEM INTERFACE "${MARLO_DEPS}/include")
add_library(RapidJSON::rapidjson ALIAS deps_rapidjson)

if(MARLO_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
