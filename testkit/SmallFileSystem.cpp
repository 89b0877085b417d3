/*
 * Mounts a size-limited file system on the mnt folder of its own TempDir. It uses either a tmpfs
 * through the mount call, or an ext2 image mounted with mount -o loop. Any failed step leaves
 * mounted_ false and puts the cause in reason_.
 */
#include "testkit/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "testkit/ChildProcess.h"

namespace tellmark::test {

namespace fs = std::filesystem;

namespace {

// The first of the paths that exists, empty when none does.
std::string Program(std::initializer_list<const char*> paths) {
    // Errors are ignored, so a path that cannot be checked counts as missing.
    std::error_code ec;
    for (const char* p : paths)
        if (fs::exists(p, ec))
            return p;
    return {};
}

}  // namespace

SmallFileSystem::SmallFileSystem(Kind kind, std::size_t bytes) {
    fs::create_directory(Path());
    if (kind == Kind::Tmpfs) {
        // The size is passed as a mount option in bytes; for example, 1048576 gives size=1048576.
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", Path().c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            reason_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
        return;
    }
    const std::string mkfs = Program({"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"});
    const std::string mount = Program({"/usr/bin/mount", "/bin/mount"});
    if (mkfs.empty() || mount.empty()) {
        reason_ = "mkfs.ext2 or mount is not installed";
        return;
    }
    const fs::path image = dir_ / "image";
    {
        std::error_code ec;
        // An empty file is stretched to the size; ec catches a failure instead of an exception.
        std::ofstream(image.string()).close();
        fs::resize_file(image, bytes, ec);
        if (ec) {
            reason_ = "cannot make the image: " + ec.message();
            return;
        }
    }
    // -F lets mkfs work on a plain file, and -m 0 reserves no blocks, so Fill can use all of the
    // space.
    const RunResult made = RunProgram({mkfs, "-q", "-F", "-m", "0", image.string()});
    if (made.status != 0) {
        reason_ = "mkfs.ext2: " + made.err;
        return;
    }
    const RunResult mounted = RunProgram({mount, "-o", "loop", image.string(), Path().string()});
    if (mounted.status != 0) {
        reason_ = "mounting a loop image: " + mounted.err;
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // If the plain unmount fails, for instance while files on it are open, MNT_DETACH unmounts it
    // lazily.
    if (mounted_ && ::umount2(Path().c_str(), 0) != 0)
        ::umount2(Path().c_str(), MNT_DETACH);
}

std::size_t SmallFileSystem::Fill() {
    const fs::path filler = Path() / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    std::vector<char> block(4096, 'x');
    std::size_t written = 0;
    // Whole blocks first, then single bytes into what is left of the last block.
    for (std::size_t size : {block.size(), std::size_t{1}}) {
        for (;;) {
            // A short write still counts its bytes; each loop ends at the first write that fails
            // or writes nothing, such as when no space is left.
            const ssize_t n = ::write(fd, block.data(), size);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
    }
    ::fsync(fd);
    ::close(fd);
    return written;
}

void SmallFileSystem::Free() {
    std::error_code ec;
    fs::remove(Path() / "filler", ec);
}

}  // namespace tellmark::test
