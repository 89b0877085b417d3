#pragma once
// Reads a delimited item file line by line, as UTF-8, holding no more of the file than a block and
// the line being read.
//
// A byte-order mark selects UTF-8, UTF-16 little-endian or UTF-16 big-endian; without one the file
// is in the system's code page (a character set given by name). A line ends at CR LF, at CR or at
// LF; a line end after the last line adds no empty line; a NUL character ends the text. What the
// encoding does not define becomes "?".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocaleCharset.h"

namespace tellmark {

// Where the bytes of a file come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer; 0 at the end. A read that fails throws std::runtime_error with
    // the reason.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// A file opened for reading; a file that cannot be opened throws std::runtime_error with the
// system's reason.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // The file's size when it was opened (0 for what is not a regular file).
    std::uint64_t Size() const { return size_; }
    std::size_t Read(char* buffer, std::size_t size) override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Bytes in memory, handed out in pieces of at most `piece` bytes (to try every block boundary).
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes, std::size_t piece = 0)
        : bytes_(bytes), piece_(piece) {}
    std::size_t Read(char* buffer, std::size_t size) override;

  private:
    std::string_view bytes_;
    std::size_t piece_;
};

enum class FileEncoding { CodePage, Utf8, Utf16LE, Utf16BE };

class LineReader {
  public:
    // The longest line kept, in bytes of UTF-8: a longer line is cut there and the rest of it is
    // passed over (Truncated()).
    static constexpr std::size_t kMaxLine = std::size_t{8} << 20;

    // The size of the blocks read from the source.
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    // charset: the system's code page, for a file without a byte-order mark.
    LineReader(ByteSource& source, const std::string& charset, std::size_t block = kBlock);
    ~LineReader();

    // The next line, without its line end; false at the end of the text. Throws what the source
    // throws.
    bool Next(std::string& line);
    // The line that Next gave last was longer than kMaxLine.
    bool Truncated() const { return truncated_; }
    // Known once Next has been called.
    FileEncoding Encoding() const { return encoding_; }
    // The bytes taken from the source so far (a block ahead of the lines given out).
    std::uint64_t BytesRead() const { return bytesRead_; }

  private:
    // The next block of text (UTF-8 for UTF-16 files, the file's bytes otherwise) in text_;
    // false at the end of the source.
    bool Fill();
    // The first block, with the byte-order mark looked at; false for an empty source.
    bool Start();
    void DecodeUtf16(const char* bytes, std::size_t size);
    void Emit(std::string_view raw, std::string& line);
    void Append(std::string_view part);

    ByteSource& source_;
    CharsetDecoder decoder_;
    FileEncoding encoding_ = FileEncoding::CodePage;
    bool started_ = false;
    bool ended_ = false;  // a NUL or the end of the source has been met
    bool pendingCr_ =
        false;  // the last block ended in CR: an LF that starts the next belongs to it
    bool truncated_ = false;
    std::vector<char> raw_;
    std::string utf16Text_;  // UTF-16 files: the block as UTF-8
    std::string_view text_;  // the current block of text
    std::size_t pos_ = 0;
    std::string carry_;        // a line that runs over a block boundary
    std::string pendingUnit_;  // UTF-16: a byte of an unfinished unit
    char16_t highSurrogate_ = 0;
    std::uint64_t bytesRead_ = 0;
};

}  // namespace tellmark
