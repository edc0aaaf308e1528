// Loaded before the C library into a test program, makes the kernel's list of
// the processor's features (getauxval(AT_HWCAP)) lack the SHA-1 instructions:
// the processor the program then sees is one without them, which none of
// qemu's ARM processors is.
#include <asm/hwcap.h>
#include <dlfcn.h>
#include <sys/auxv.h>

extern "C" unsigned long getauxval(unsigned long type) {
    static const auto real =
        reinterpret_cast<unsigned long (*)(unsigned long)>(dlsym(RTLD_NEXT, "getauxval"));
    const unsigned long value = real(type);
    return type == AT_HWCAP ? value & ~(unsigned long)HWCAP_SHA1 : value;
}
