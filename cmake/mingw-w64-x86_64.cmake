# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix-thread
# compilers, whose C++ library has std::thread). The program links the C and
# C++ run-time support and the thread library statically, so that it needs
# no DLL beyond those every Windows ships.
#
# OpenSSL for the target: OPENSSL_ROOT_DIR, as scripts/windows-openssl
# prints it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARLOX_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARLOX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARLOX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARLOX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARLOX_MINGW_PREFIX})
if(OPENSSL_ROOT_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH ${OPENSSL_ROOT_DIR})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(OPENSSL_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
