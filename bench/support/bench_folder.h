#pragma once

#include <sys/statfs.h>

#include <cstdlib>
#include <string>

namespace quill {

// Where benchmarks make their files: QUILL_BENCH_DIR when set, else tmpfs (/dev/shm) where it is one, so
// that figures measure the program rather than a disk, else /tmp.
inline std::string benchRoot() {
    if (const char* dir = std::getenv("QUILL_BENCH_DIR"); dir && *dir) return dir;
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == 0x01021994) return "/dev/shm";  // TMPFS_MAGIC
    return "/tmp";
}

}  // namespace quill
