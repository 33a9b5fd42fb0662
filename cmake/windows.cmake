# The Windows build (with cmake/mingw-w64-x86_64.cmake; scripts/build-windows.sh drives it).
# The program layers compile against the system's own <windows.h>, <GL/gl.h> and <GL/glu.h> and
# link user32, gdi32, kernel32, shell32, opengl32 and glu32; their resources come from a real
# resource script. platform/win32 and platform/wgl are not built: only what Windows lacks is
# ours, the files of platform/windows and the platform files shared with the Linux build.
# Everything is linked statically, the C and C++ runtimes included: one tamvisk.exe, no DLLs.
enable_language(RC)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(SOUND REQUIRED IMPORTED_TARGET sndfile fftw3f sdl2)

# rand_s is declared only when asked for; std::min and std::max stay functions.
add_compile_definitions(_CRT_RAND_S NOMINMAX)

# The resource script, from the same resources/ files the Linux build embeds.
file(GLOB RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/[0-9]*-*)
set(RESOURCE_RC ${CMAKE_BINARY_DIR}/generated/resources.rc)
add_custom_command(
  OUTPUT ${RESOURCE_RC}
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/windows_resources.py
          ${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/generated
  DEPENDS ${RESOURCE_FILES} ${CMAKE_SOURCE_DIR}/cmake/windows_resources.py
  COMMENT "Writing the resource script")

# The sound library: the Linux build's decoder, mixer and spectrum, over Windows' own audio engine
# (WASAPI) in place of the Linux outputs. SDL2 is there for its resampler only.
file(GLOB SOUND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/sound/*.cpp)
list(REMOVE_ITEM SOUND_SOURCES ${CMAKE_SOURCE_DIR}/platform/sound/pulse_output.cpp
     ${CMAKE_SOURCE_DIR}/platform/sound/sdl_output.cpp)
add_library(tamvisk_sound STATIC ${SOUND_SOURCES} ${CMAKE_SOURCE_DIR}/platform/report.cpp)
target_include_directories(tamvisk_sound PUBLIC ${CMAKE_SOURCE_DIR})
# ssp: libopus is built with _FORTIFY_SOURCE, whose checked copies MinGW keeps in libssp.
target_link_libraries(tamvisk_sound PRIVATE PkgConfig::SOUND ole32 ssp)

# The platform layer: what Windows has no call for, shared with Linux where it can be.
file(GLOB WINDOWS_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/*.cpp)
list(REMOVE_ITEM WINDOWS_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/platform/windows/main.cpp)
add_library(tamvisk_platform STATIC ${WINDOWS_PLATFORM_SOURCES} ${CMAKE_SOURCE_DIR}/platform/tags/tags.cpp)
target_include_directories(tamvisk_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(tamvisk_platform PRIVATE TAGLIB_STATIC)
target_link_libraries(tamvisk_platform
  PUBLIC user32 gdi32 kernel32 shell32 opengl32 tamvisk_sound
  PRIVATE winmm PkgConfig::TAGLIB)

file(GLOB_RECURSE PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/gfx/*.cpp ${CMAKE_SOURCE_DIR}/audio/*.cpp
  ${CMAKE_SOURCE_DIR}/show/*.cpp ${CMAKE_SOURCE_DIR}/state/*.cpp)
add_library(tamvisk_program STATIC ${PROGRAM_SOURCES})
target_link_libraries(tamvisk_program PUBLIC tamvisk_platform opengl32 glu32 JPEG::JPEG)
target_compile_definitions(tamvisk_program PRIVATE TAMVISK_VERSION="${PROJECT_VERSION}")

# The manifest makes the process's code page UTF-8 (platform/windows/tamvisk.manifest).
add_executable(tamvisk WIN32 ${CMAKE_SOURCE_DIR}/platform/windows/main.cpp ${RESOURCE_RC}
               ${CMAKE_SOURCE_DIR}/platform/windows/manifest.rc)
target_link_libraries(tamvisk PRIVATE tamvisk_program)
target_link_options(tamvisk PRIVATE -static)

# ---- Packages: cpack -G ZIP and -G NSIS (scripts/build-windows.sh runs both) -----------------
# One folder holds the program and its bundled music: the program reads music/music.cfg of the
# folder it is started in, and the Start-menu entry starts it in that folder.
install(TARGETS tamvisk RUNTIME DESTINATION .)
file(GLOB BUNDLED_MUSIC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/music/*.ogg
     ${CMAKE_SOURCE_DIR}/music/*.mp3 ${CMAKE_SOURCE_DIR}/music/music.cfg)
install(FILES ${BUNDLED_MUSIC} DESTINATION music)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME tamvisk)
set(CPACK_PACKAGE_VENDOR "The Tamvisk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player drawn as one animated painted landscape")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME tamvisk-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tamvisk)
set(CPACK_STRIP_FILES ON)
# The installer: a Start-menu entry, an uninstaller, and Tamvisk offered under "Open with" for
# the sound files and playlists it plays. Its name differs from the archive's (-setup.exe).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/windows_package_names.cmake)
set(CPACK_NSIS_PACKAGE_NAME Tamvisk)
set(CPACK_NSIS_DISPLAY_NAME Tamvisk)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/generated/105-icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/generated/105-icon.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME tamvisk.exe)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES tamvisk Tamvisk)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer for the 64-bit program (Debian's NSIS has the amd64 stubs): it installs
# into the 64-bit Program Files and registry, and runs where 32-bit programs cannot (a Wine
# without its 32-bit half, as here).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(open_with_types wav wave aif aiff aifc flac ogg oga opus mp3 m3u m3u8 pls)
set(open_with_key "Software\\\\Classes\\\\Applications\\\\tamvisk.exe")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
  "WriteRegStr SHCTX '${open_with_key}' 'FriendlyAppName' 'Tamvisk'
  WriteRegStr SHCTX '${open_with_key}\\\\shell\\\\open\\\\command' '' '\\\"$INSTDIR\\\\tamvisk.exe\\\" \\\"%1\\\"'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "DeleteRegKey SHCTX '${open_with_key}'")
foreach(type ${open_with_types})
  string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr SHCTX '${open_with_key}\\\\SupportedTypes' '.${type}' ''
  WriteRegStr SHCTX 'Software\\\\Classes\\\\.${type}\\\\OpenWithList\\\\tamvisk.exe' '' ''")
  string(APPEND CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey SHCTX 'Software\\\\Classes\\\\.${type}\\\\OpenWithList\\\\tamvisk.exe'")
endforeach()
include(CPack)
