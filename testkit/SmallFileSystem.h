#pragma once
// A small file system of its own for full-disk tests, mounted on a fresh folder and unmounted with
// the object: a tmpfs of the given size, or else an ext2 image on a loop device. Mounting takes
// the privilege to mount (root in CI); where it is refused the object says why.
#include <cstddef>
#include <filesystem>
#include <string>

#include "testkit/TempDir.h"

namespace tellmark::test {

class SmallFileSystem {
  public:
    enum class Kind { Tmpfs, LoopImage };

    SmallFileSystem(Kind kind, std::size_t bytes);
    ~SmallFileSystem();  // unmounts (lazily when files are still open)
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it is not mounted.
    const std::string& Reason() const { return reason_; }
    // The root folder of the mounted file system.
    std::filesystem::path Path() const { return dir_ / "mnt"; }

    // Writes a filler file until the file system refuses more; returns the bytes written.
    std::size_t Fill();
    // Removes the filler, freeing its space.
    void Free();

  private:
    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace tellmark::test
