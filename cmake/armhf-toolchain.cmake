# Cross build for the terminal: 32-bit ARM Linux, hard-float ABI (Debian armhf).
#
# Uses Debian's cross compiler (g++-arm-linux-gnueabihf) and the armhf libraries of
# Debian's multiarch layout (dpkg --add-architecture armhf; libcurl4-openssl-dev:armhf,
# libssl-dev:armhf, ...), so the system root stays "/" and the target libraries live in
# /usr/lib/arm-linux-gnueabihf. Test programs run under qemu-arm (Debian's qemu-user).
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ZEL_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ZEL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZEL_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZEL_CROSS_TRIPLE})

# No separate system root: find_library and find_package look in the multiarch
# directories of CMAKE_LIBRARY_ARCHITECTURE, where only armhf libraries live.

# pkg-config must report the armhf .pc files, never the build host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZEL_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# GCC notes that the ARM calling convention for some arguments changed in GCC 7.1;
# everything here is built with one compiler, so the note is noise.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# ctest, gtest_discover_tests and add_test(COMMAND <target>) run target programs through
# the emulator; no binfmt_misc registration is needed. The programs load the armhf
# loader and libraries of Debian's multiarch packages (libc6:armhf, libstdc++6:armhf):
# no "-L /usr/arm-linux-gnueabihf", whose loader comes from libc6-armhf-cross and must
# not be mixed with the multiarch libc (processes then crash after fork).
find_program(ZEL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEL_QEMU_ARM})
