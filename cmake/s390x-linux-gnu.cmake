# Linux on the mainframe (64-bit, big-endian): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(crosstriple s390x-linux-gnu)
set(crossloader ld64.so.1)
set(crossqemuoptions "")
set(crossdebianarch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
