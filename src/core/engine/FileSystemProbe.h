#pragma once
// Which kind of file system holds a table's folder. A table in WAL mode shares memory between the
// processes that use it (its -shm file, mapped by each), which a file system shared over the
// network does not give: on such a file system a table keeps its rollback journal. The kind comes
// from statfs; tests put a fake statfs in its place.
#include <sys/statfs.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tellmark {

struct FileSystemKind {
    bool network = false;
    std::string name;  // "nfs", "smb", "cifs", "fuse", ...; "local" otherwise ("unknown" when
                       // statfs failed, which counts as local)
};

class FileSystemProbe {
  public:
    // The kind of the file system that holds path (a folder, or a file whose folder is asked).
    static FileSystemKind Of(const std::filesystem::path& path);

    using StatFs = std::function<int(const char* path, struct statfs* out)>;
    // Puts a fake statfs in the place of the system's (an empty function puts the system's back).
    static void SetStatFs(StatFs statfs);
};

}  // namespace tellmark
