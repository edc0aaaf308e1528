# Cross build for Linux on another processor with Debian's cross compilers
# (g++-TRIPLE), the programs and tests run under qemu-user. The file for each
# processor sets CMAKE_SYSTEM_PROCESSOR, the GNU triple, the name of the
# target's dynamic loader, qemu's options and Debian's name for the processor,
# then includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${crosstriple}-gcc)
set(CMAKE_CXX_COMPILER ${crosstriple}-g++)

# The target's C library, loader and C++ run-time, from Debian's
# libc6-*-cross and libstdc++6-*-cross packages.
set(crosssysroot /usr/${crosstriple})
set(CMAKE_FIND_ROOT_PATH ${crosssysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts the test programs through this, and they start the programs
# under test through it too (tests/support/run.cpp). qemu runs the target's
# loader, which loads the program with the libraries of the sysroot. Not
# qemu's -L: that shows the sysroot in place of every absolute path that
# exists there, "/" included, so a program would list the sysroot as the root.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${CMAKE_SYSTEM_PROCESSOR} ${crossqemuoptions}
    ${crosssysroot}/lib/${crossloader} --library-path ${crosssysroot}/lib)
