# Linux on 64-bit ARM: see linux-cross.cmake. qemu's "max" processor has the
# ARMv8 cryptography extensions, so digest160's SHA-1 instructions run.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(crosstriple aarch64-linux-gnu)
set(crossloader ld-linux-aarch64.so.1)
set(crossqemuoptions -cpu max)
set(crossdebianarch arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
