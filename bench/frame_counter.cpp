// The desktop programs' frame counter for scripts/framerates: a library
// loaded into a program with LD_PRELOAD that counts the buffer swaps it
// makes, each a frame shown, and passes every swap on to the GL unchanged.
//
// Contract: with VANDREL_FRAME_COUNTER naming a file, the library maps that
// file's first 8 bytes at start-up (making it that long) and adds 1 to them,
// as one unsigned 64-bit number in the machine's byte order, after every
// glXSwapBuffers call returns; another process reads the count from the
// file while the program runs. Without the variable, or where the file
// cannot be mapped (a line on stderr says so), it counts nothing. It reads
// no clock, allocates nothing per frame and links no GL: the real
// glXSwapBuffers is the next one in the search order (dlsym, RTLD_NEXT).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using SwapBuffers = void (*)(void* display, unsigned long drawable);

std::uint64_t* frame_count = nullptr;

__attribute__((constructor)) void map_counter() {
    const char* path = std::getenv("VANDREL_FRAME_COUNTER");
    if (path == nullptr || *path == '\0') return;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    void* mapped = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, sizeof(std::uint64_t)) == 0)
        mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fd >= 0) close(fd);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "frame counter: cannot map %s: the frames are not counted\n", path);
        return;
    }
    frame_count = static_cast<std::uint64_t*>(mapped);
}

}  // namespace

// GLX's own declaration, with Display* and GLXDrawable (an XID) spelt out,
// so that nothing here needs the GL headers.
extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(void* display,
                                                                       unsigned long drawable) {
    static const SwapBuffers real =
        reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    if (real == nullptr) {
        std::fprintf(stderr, "frame counter: no glXSwapBuffers after this library\n");
        std::abort();
    }
    real(display, drawable);
    if (frame_count != nullptr) __atomic_fetch_add(frame_count, 1, __ATOMIC_RELAXED);
}
