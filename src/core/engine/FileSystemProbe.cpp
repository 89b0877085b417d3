#include "engine/FileSystemProbe.h"

#include <linux/magic.h>

#include <mutex>

namespace tellmark {

namespace {

struct Network {
    unsigned long magic;
    const char* name;
};

// File systems whose files are shared over a network, by their statfs magic number. FUSE mounts
// count among them: sshfs, s3fs and the like are the common ones in a store.
constexpr Network kNetwork[] = {
    {NFS_SUPER_MAGIC, "nfs"},   {SMB_SUPER_MAGIC, "smb"},   {CIFS_SUPER_MAGIC, "cifs"},
    {SMB2_SUPER_MAGIC, "smb2"}, {FUSE_SUPER_MAGIC, "fuse"}, {V9FS_MAGIC, "9p"},
    {CEPH_SUPER_MAGIC, "ceph"}, {AFS_SUPER_MAGIC, "afs"},   {CODA_SUPER_MAGIC, "coda"},
};

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

FileSystemProbe::StatFs& Fake() {
    static FileSystemProbe::StatFs fake;
    return fake;
}

}  // namespace

FileSystemKind FileSystemProbe::Of(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::is_directory(path, ec) ? path : path.parent_path();
    struct statfs info {};
    int rc;
    {
        std::lock_guard lock(Guard());
        rc = Fake() ? Fake()(folder.c_str(), &info) : ::statfs(folder.c_str(), &info);
    }
    if (rc != 0)
        return {false, "unknown"};
    // f_type is a signed word on some systems: compare its low 32 bits.
    const auto magic = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    for (const Network& n : kNetwork)
        if (magic == n.magic)
            return {true, n.name};
    return {false, "local"};
}

void FileSystemProbe::SetStatFs(StatFs statfs) {
    std::lock_guard lock(Guard());
    Fake() = std::move(statfs);
}

}  // namespace tellmark
