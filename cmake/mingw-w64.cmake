# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# libstdc++ needs for std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIDLARK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIDLARK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIDLARK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VIDLARK_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VIDLARK_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VIDLARK_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries come from the MinGW sysroot and from the prefix the third-party build fills;
# programs (code generators, test drivers) always from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VIDLARK_MINGW_TRIPLET})
if(DEFINED ENV{VIDLARK_MINGW_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VIDLARK_MINGW_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} $ENV{VIDLARK_MINGW_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so an executable needs no libgcc/libstdc++ DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Tests (and their discovery at build time) run the Windows executables through Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
