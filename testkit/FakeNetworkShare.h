#pragma once
// A folder that the engine takes for a network share (NFS) while the object lives: statfs is
// answered with NFS's magic number for the folder and everything below it, and by the system for
// every other path. Tables there keep their rollback journal (TableJournal).
#include <linux/magic.h>
#include <sys/statfs.h>

#include <filesystem>
#include <string>

#include "engine/FileSystemProbe.h"

namespace tellmark::test {

class FakeNetworkShare {
  public:
    explicit FakeNetworkShare(const std::filesystem::path& folder)
        : folder_(std::filesystem::absolute(folder).lexically_normal().string()) {
        FileSystemProbe::SetStatFs([folder = folder_](const char* path, struct statfs* out) {
            const int rc = ::statfs(path, out);
            const std::string p = std::filesystem::absolute(path).lexically_normal().string();
            if (rc == 0 && (p == folder || p.starts_with(folder + "/")))
                out->f_type = NFS_SUPER_MAGIC;
            return rc;
        });
    }
    ~FakeNetworkShare() { FileSystemProbe::SetStatFs({}); }
    FakeNetworkShare(const FakeNetworkShare&) = delete;
    FakeNetworkShare& operator=(const FakeNetworkShare&) = delete;

  private:
    std::string folder_;
};

}  // namespace tellmark::test
