#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/AsciiCase.h"
#include "platform/FileLock.h"
#include "platform/IniBatch.h"
#include "platform/IniSnapshot.h"
#include "platform/IniSyntax.h"

namespace tellmark {

namespace {

namespace fs = std::filesystem;
using ini::IsBlank;
using ini::kBom;
using ini::LineKind;
using ini::ParsedLine;
using ini::ParseLine;
using ini::Trim;
using ini::Unquote;

// One line of the file: its text and the line end that followed it ("\r\n", "\n", or empty for
// a last line without one). Writing the lines back joins text and end, so lines that a write does
// not touch keep their bytes.
struct Line {
    std::string text;
    std::string end;
};

// The file as lines. A UTF-8 byte order mark at the start stays in the first line's bytes but is
// not part of what that line says.
class Document {
  public:
    explicit Document(std::string_view bytes) {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t lf = bytes.find('\n', pos);
            Line line;
            if (lf == std::string_view::npos) {
                line.text = std::string(bytes.substr(pos));
                pos = bytes.size();
            } else {
                std::size_t textEnd = lf;
                if (textEnd > pos && bytes[textEnd - 1] == '\r')
                    --textEnd;
                line.text = std::string(bytes.substr(pos, textEnd - pos));
                line.end = std::string(bytes.substr(textEnd, lf + 1 - textEnd));
                pos = lf + 1;
            }
            lines_.push_back(std::move(line));
        }
        // New lines take the file's own line end; a file without one gets CR LF.
        for (const Line& line : lines_) {
            if (!line.end.empty()) {
                newline_ = line.end;
                break;
            }
        }
    }

    std::string Bytes() const {
        std::string out;
        for (const Line& line : lines_) {
            out += line.text;
            out += line.end;
        }
        return out;
    }

    ParsedLine Parse(std::size_t i) const {
        std::string_view text = lines_[i].text;
        if (i == 0 && text.starts_with(kBom))
            text.remove_prefix(kBom.size());
        return ParseLine(text);
    }

    // Index of the first header of the section, matched without case.
    std::optional<std::size_t> FindSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            ParsedLine p = Parse(i);
            if (p.kind == LineKind::kSection && EqualNoCase(p.name, section))
                return i;
        }
        return std::nullopt;
    }

    // One past the last line of the section whose header is at index header.
    std::size_t SectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines_.size() && Parse(i).kind != LineKind::kSection)
            ++i;
        return i;
    }

    std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const {
        std::size_t end = SectionEnd(header);
        for (std::size_t i = header + 1; i < end; ++i) {
            ParsedLine p = Parse(i);
            if (p.kind == LineKind::kKey && EqualNoCase(p.name, key))
                return i;
        }
        return std::nullopt;
    }

    void Set(std::string_view section, std::string_view key, const std::string& value) {
        std::optional<std::size_t> header = FindSection(section);
        if (!header) {
            // A new section goes to the end of the file, set off by a blank line.
            EndLastLine();
            if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
                lines_.push_back(Line{"", newline_});
            }
            lines_.push_back(Line{"[" + std::string(section) + "]", newline_});
            lines_.push_back(Line{std::string(key) + "=" + value, newline_});
            return;
        }
        if (std::optional<std::size_t> at = FindKey(*header, key)) {
            // Replaced in place; the key keeps the spelling it has in the file.
            Line& line = lines_[*at];
            std::string name(Parse(*at).name);
            line.text = name + "=" + value;
            return;
        }
        // A new key follows the section's last non-blank line, so that the blank lines that set
        // off the next section stay where they are.
        std::size_t insertAt = *header + 1;
        std::size_t end = SectionEnd(*header);
        for (std::size_t i = *header + 1; i < end; ++i) {
            if (!Trim(lines_[i].text).empty())
                insertAt = i + 1;
        }
        if (lines_[insertAt - 1].end.empty())
            lines_[insertAt - 1].end = newline_;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                      Line{std::string(key) + "=" + value, newline_});
    }

    // Removes every section of that name (header and lines up to the next header). Returns
    // whether anything was removed.
    bool Erase(std::string_view section) {
        bool removed = false;
        std::size_t i = 0;
        while (i < lines_.size()) {
            ParsedLine p = Parse(i);
            if (p.kind != LineKind::kSection || !EqualNoCase(p.name, section)) {
                ++i;
                continue;
            }
            std::size_t end = SectionEnd(i);
            // A byte order mark at the start of the file outlives the line that carried it.
            if (i == 0 && lines_[0].text.starts_with(kBom)) {
                if (end < lines_.size()) {
                    lines_[end].text.insert(0, kBom);
                } else {
                    lines_.push_back(Line{std::string(kBom), ""});
                }
            }
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i),
                         lines_.begin() + static_cast<std::ptrdiff_t>(end));
            removed = true;
        }
        return removed;
    }

  private:
    void EndLastLine() {
        if (!lines_.empty() && lines_.back().end.empty())
            lines_.back().end = newline_;
    }

    std::vector<Line> lines_;
    std::string newline_ = "\r\n";
};

// The value as written: line breaks would end the line, so they become blanks; a value that the
// reader would trim or unquote is enclosed in double quotes so that it reads back unchanged.
std::string ValueForFile(std::string_view value) {
    std::string v(value);
    for (char& c : v) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || Unquote(v) != v)) {
        return "\"" + v + "\"";
    }
    return v;
}

// Closes a descriptor and removes a temporary file unless told the file was put in place.
class TempFile {
  public:
    TempFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~TempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Keep() { path_.clear(); }

  private:
    int fd_;
    fs::path path_;
};

bool WriteFully(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file that a write replaces: a symbolic link is followed, so that the link stays a link.
fs::path WriteTarget(const fs::path& path) {
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        fs::path target = fs::weakly_canonical(path, ec);
        if (!ec)
            return target;
    }
    return path;
}

// Replaces the file with bytes through a temporary file in the same folder: written, flushed to
// disk and renamed over the old file, with the old file's permission bits and owner. An existing
// file whose owner may not write it is refused even where the process could override that (as
// the superuser), so that a read-only settings file stays as it is. Nothing is left behind on
// failure.
void ReplaceFile(const fs::path& path, const std::string& bytes) {
    const fs::path target = WriteTarget(path);
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0 ||
            ::access(target.c_str(), W_OK) != 0) {
            throw IniWriteError(path);
        }
    } else if (errno != ENOENT) {
        throw IniWriteError(path);
    }

    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    int fd = -1;
    fs::path tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath =
            folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++) + "-" + std::to_string(rng() % 1000000));
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw IniWriteError(path);
    TempFile temp(fd, tempPath);

    if (exists) {
        // Best effort: only the superuser may give the file back to another owner.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, mode) != 0)
            throw IniWriteError(path);
    }
    if (!WriteFully(fd, bytes) || ::fsync(fd) != 0 || !temp.Close())
        throw IniWriteError(path);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throw IniWriteError(path);
    temp.Keep();

    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The file as a write starts from: empty when there is none yet, nothing when there is none and
// none is to be made. A file that is there but cannot be read is refused: rewriting it from
// nothing would lose every line it holds.
std::optional<std::string> ReadForWrite(const fs::path& path, bool createMissing) {
    bool missing = false;
    std::optional<std::string> bytes = ini::ReadFileBytes(path, &missing);
    if (bytes)
        return bytes;
    if (!missing)
        throw IniWriteError(path);
    if (createMissing)
        return std::string();
    return std::nullopt;
}

// Writes are read-modify-write cycles; one at a time, so that two writers never lose each other's
// change: in this process under a mutex, and across processes under a lock on a lock file beside
// the file ("tellmark.INI.lock"). A write waits this long for another process's write to end.
std::mutex& WriteMutex() {
    static std::mutex mu;
    return mu;
}

constexpr std::chrono::seconds kLockWait{10};

fs::path LockFileOf(const fs::path& path) {
    fs::path target = WriteTarget(path);
    return target.replace_filename(target.filename().string() + ".lock");
}

// One key of the file as it is now: the file read, its first section of the name found and the
// key found in that section's lines alone.
std::optional<std::string_view> FindInFile(const std::optional<std::string>& bytes,
                                           std::string_view section, std::string_view key) {
    if (!bytes)
        return std::nullopt;
    const std::optional<ini::SectionLines> lines = ini::FindSection(*bytes, section);
    if (!lines)
        return std::nullopt;
    return ini::FindKey(*bytes, *lines, key);
}

}  // namespace

IniWriteError::IniWriteError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + path.string()) {}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    const std::optional<std::string> bytes = ini::ReadFileBytes(path_);
    return ini::TextValue(FindInFile(bytes, section, key), def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const std::optional<std::string> bytes = ini::ReadFileBytes(path_);
    return ini::IntegerValue(FindInFile(bytes, section, key), def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::ReadSections() const {
    return IniSnapshot(path_).ReadSections();
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Apply(IniBatch().WriteString(section, key, value));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
    Apply(IniBatch().EraseSection(section));
}

void IniFile::Apply(const IniBatch& batch) {
    if (batch.empty())
        return;
    bool writes = false;
    for (const IniBatch::Change& change : batch.Changes())
        writes = writes || change.kind == IniBatch::Change::Kind::Write;
    std::lock_guard lock(WriteMutex());
    // Erasing from a missing file makes none (nor a lock file); a write creates it. A path that
    // names something else than a file (a folder) is refused before a lock file is made beside it.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (!writes && errno == ENOENT)
            return;
    } else if (!S_ISREG(st.st_mode)) {
        throw IniWriteError(path_);
    }
    // Where no lock can be had, the write goes on under this process's mutex alone: a folder
    // that holds no lock file takes no new settings file either, and a network share that does
    // not lock is written as it always was.
    const FileLock fileLock(LockFileOf(path_), kLockWait);
    if (fileLock.state() == FileLock::State::Busy)
        throw IniWriteError(path_);
    std::optional<std::string> bytes = ReadForWrite(path_, writes);
    if (!bytes)
        return;
    Document doc(*bytes);
    bool changed = false;
    for (const IniBatch::Change& change : batch.Changes()) {
        if (change.kind == IniBatch::Change::Kind::Write) {
            doc.Set(change.section, change.key, ValueForFile(change.value));
            changed = true;
        } else {
            changed = doc.Erase(change.section) || changed;
        }
    }
    if (changed)
        ReplaceFile(path_, doc.Bytes());
}

}  // namespace tellmark
