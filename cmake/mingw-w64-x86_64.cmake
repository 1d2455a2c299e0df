# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# variant, which std::thread and std::mutex need), with the runtime linked in
# statically so the .exe runs on a bare Windows. Tests run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIVO_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MIVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MIVO_MINGW_TRIPLET}-windres)
set(CMAKE_STRIP ${MIVO_MINGW_TRIPLET}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${MIVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs each test program with it; WINEPREFIX comes from the caller.
find_program(MIVO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(MIVO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIVO_WINE64})
endif()
