# CMake toolchain file: 64-bit Windows programs built on Debian with MinGW-w64, posix threads
# (the compiler flavour whose C++ library has std::thread and std::mutex over winpthreads).
# Usable by hand:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTAMVISK_WINDOWS_LIBRARIES="<prefix>;<prefix>..."
# TAMVISK_WINDOWS_LIBRARIES lists the install prefixes of the libraries cross-built for MinGW
# (scripts/build-windows.sh builds them and prints the list). Debian's own MinGW packages
# (zlib, say) live in the compiler's sysroot, /usr/x86_64-w64-mingw32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "archive indexer")

# Try-compile projects see the same library prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMVISK_WINDOWS_LIBRARIES)

# Headers, libraries and package files come from the sysroot and the cross-built prefixes only,
# never from the build machine's /usr; programs (windres, pkg-config) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${TAMVISK_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the cross-built prefixes' package files alone, with the flags of static
# linking (a static library's own dependencies included).
set(pkg_config_dirs /usr/${MINGW_TRIPLET}/lib/pkgconfig)
foreach(prefix ${TAMVISK_WINDOWS_LIBRARIES})
  list(APPEND pkg_config_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" pkg_config_dirs "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Programs run on the build machine through Wine (tests, generators run at build time).
find_program(WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
endif()
