/*
 * Reads an item file as UTF-8 lines, a block at a time, from a ByteSource: FileSource reads a
 * descriptor and MemorySource hands out a view in pieces. Start runs on the first Fill and looks
 * for a byte-order mark. Each Fill then puts the next block in text_, decoding UTF-16 into
 * utf16Text_ first. Next cuts lines out of text_ and keeps a line that crosses a block boundary in
 * carry_. Emit turns each line into UTF-8 as its encoding needs. The state that crosses Fill calls
 * (pendingCr_, pendingUnit_, highSurrogate_) lets any block size give the same lines.
 */
#include "importexport/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tellmark {

namespace {

std::string SystemReason(int error) {
    return std::strerror(error);
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Writes one code point as 1 to 4 UTF-8 bytes, chosen by its range; for example 0xE9 is below
// 0x800 and becomes the two bytes 0xC3 0xA9.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The first line end or NUL in text from pos on; text.size() when none.
std::size_t FindBreak(std::string_view text, std::size_t pos) {
    const char* p = text.data() + pos;
    const char* const end = text.data() + text.size();
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r' || c == '\0')
            break;
    }
    return static_cast<std::size_t>(p - text.data());
}

}  // namespace

FileSource::FileSource(const std::filesystem::path& path) {
    // On POSIX a directory opens read-only without error, so the fstat check below is what refuses
    // it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(path.string() + ": " + SystemReason(errno));
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw std::runtime_error(path.string() + ": " + SystemReason(EISDIR));
    }
    // size_ stays 0 for pipes and devices, and also when fstat failed, since st was zeroed.
    if (S_ISREG(st.st_mode))
        size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t FileSource::Read(char* buffer, std::size_t size) {
    for (;;) {
        // A read interrupted by a signal is tried again; any other failure throws.
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw std::runtime_error(SystemReason(errno));
    }
}

std::size_t MemorySource::Read(char* buffer, std::size_t size) {
    std::size_t n = std::min(size, bytes_.size());
    // A piece of 0 means no limit, so the whole request is served from what is left.
    if (piece_ > 0)
        n = std::min(n, piece_);
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

LineReader::LineReader(ByteSource& source, const std::string& charset, std::size_t block)
    : source_(source), decoder_(charset), raw_(std::max<std::size_t>(block, 4)) {}

LineReader::~LineReader() = default;

bool LineReader::Start() {
    started_ = true;
    // Enough bytes for the longest byte-order mark, however the source hands them out.
    std::size_t have = 0;
    // Some sources hand out fewer bytes than asked for, so Start keeps reading until it has 3
    // bytes or the source ends. It reads into the rest of the block, so the first block can hold
    // more than 3 bytes.
    while (have < 3) {
        const std::size_t n = source_.Read(raw_.data() + have, raw_.size() - have);
        if (n == 0)
            break;
        have += n;
    }
    // The mark's bytes count in BytesRead even though they are skipped.
    bytesRead_ += have;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw_[i]); };
    std::size_t skip = 0;
    if (have >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        encoding_ = FileEncoding::Utf8;
        skip = 3;
    } else if (have >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        encoding_ = FileEncoding::Utf16LE;
        skip = 2;
    } else if (have >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        encoding_ = FileEncoding::Utf16BE;
        skip = 2;
    }
    if (encoding_ == FileEncoding::Utf16LE || encoding_ == FileEncoding::Utf16BE) {
        DecodeUtf16(raw_.data() + skip, have - skip);
        text_ = utf16Text_;
    } else {
        text_ = std::string_view(raw_.data() + skip, have - skip);
    }
    pos_ = 0;
    // A file that is only a mark still returns true with an empty text_; Next then just calls Fill
    // again.
    return have > 0;
}

bool LineReader::Fill() {
    if (!started_)
        return Start();
    const std::size_t n = source_.Read(raw_.data(), raw_.size());
    bytesRead_ += n;
    if (n == 0) {
        // A UTF-16 file that ends inside a character.
        if (!pendingUnit_.empty() || highSurrogate_ != 0) {
            pendingUnit_.clear();
            highSurrogate_ = 0;
            utf16Text_ = "?";
            text_ = utf16Text_;
            pos_ = 0;
            return true;
        }
        return false;
    }
    if (encoding_ == FileEncoding::Utf16LE || encoding_ == FileEncoding::Utf16BE) {
        DecodeUtf16(raw_.data(), n);
        text_ = utf16Text_;
    } else {
        text_ = std::string_view(raw_.data(), n);
    }
    pos_ = 0;
    return true;
}

void LineReader::DecodeUtf16(const char* bytes, std::size_t size) {
    utf16Text_.clear();
    const bool little = encoding_ == FileEncoding::Utf16LE;
    std::size_t i = 0;
    // Builds each 16-bit unit from two bytes in the file's byte order. A high surrogate is held
    // until the next unit, even across blocks, and a matching low one makes a pair: D83D then DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate of either kind becomes "?".
    const auto unit = [&](unsigned char a, unsigned char b) {
        const char16_t u =
            little ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
        if (highSurrogate_ != 0) {
            const char16_t high = highSurrogate_;
            highSurrogate_ = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                AppendUtf8(0x10000 + ((char32_t(high) - 0xD800) << 10) + (u - 0xDC00), utf16Text_);
                return;
            }
            utf16Text_ += '?';  // a high surrogate without its low one
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            highSurrogate_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            utf16Text_ += '?';
        else
            AppendUtf8(u, utf16Text_);  // U+0000 gives the NUL that ends the text
    };
    // A byte left over from the last block is joined with this block's first byte, so the pairing
    // below starts at 1. With a 5-byte block, bytes 0–1 and 2–3 are decoded and byte 4 waits for
    // the next block.
    if (!pendingUnit_.empty() && size > 0) {
        unit(static_cast<unsigned char>(pendingUnit_[0]), static_cast<unsigned char>(bytes[0]));
        pendingUnit_.clear();
        i = 1;
    }
    for (; i + 1 < size; i += 2)
        unit(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
    if (i < size)
        pendingUnit_.assign(1, bytes[i]);
}

void LineReader::Append(std::string_view part) {
    // Once carry_ is full, the rest of the line is dropped. Only a non-empty part counts as
    // truncation.
    if (carry_.size() >= kMaxLine) {
        truncated_ = truncated_ || !part.empty();
        return;
    }
    if (carry_.size() + part.size() > kMaxLine) {
        truncated_ = true;
        part = part.substr(0, kMaxLine - carry_.size());
    }
    carry_.append(part);
}

void LineReader::Emit(std::string_view raw, std::string& line) {
    line.clear();
    // Lines of plain ASCII skip any conversion in every encoding.
    if (encoding_ == FileEncoding::Utf16LE || encoding_ == FileEncoding::Utf16BE || IsAscii(raw)) {
        line.assign(raw);  // UTF-16 text was made valid UTF-8 as it was decoded
    } else if (encoding_ == FileEncoding::Utf8) {
        // Only lines with a UTF-8 mark and bytes of 0x80 and above go through AppendValidUtf8.
        // Files without a mark use the code-page decoder.
        AppendValidUtf8(raw, line);
    } else {
        decoder_.Decode(raw, line);
    }
}

bool LineReader::Next(std::string& line) {
    // carry_ and the truncation flag belong to one line, so each call starts them afresh.
    truncated_ = false;
    carry_.clear();
    if (ended_)
        return false;
    bool partial = false;  // the line so far is in carry_: it began in an earlier block
    for (;;) {
        if (pos_ == text_.size()) {
            if (!Fill()) {
                ended_ = true;
                // When the source ends, text still in carry_ is the last line, which had no line
                // end.
                if (!partial)
                    return false;  // a line end after the last line adds no empty line
                Emit(carry_, line);
                return true;
            }
            // A CR that ended the last block and an LF that starts this one are one CR LF, so the
            // LF is skipped.
            if (pendingCr_ && !text_.empty()) {
                pendingCr_ = false;
                if (text_[0] == '\n')
                    pos_ = 1;
            }
            continue;
        }
        const std::size_t start = pos_;
        const std::size_t brk = FindBreak(text_, start);
        // No line end is left in this block, so the rest goes into carry_ and the line goes on in
        // the next block.
        if (brk == text_.size()) {
            Append(text_.substr(start));
            partial = true;
            pos_ = brk;
            continue;
        }
        std::string_view raw = text_.substr(start, brk - start);
        if (partial) {
            Append(raw);
            raw = carry_;
        } else if (raw.size() > kMaxLine) {
            truncated_ = true;
            raw = raw.substr(0, kMaxLine);
        }
        const char c = text_[brk];
        pos_ = brk + 1;
        // A NUL ends the text: the text before it is still a line, but an empty one at the NUL
        // gives no line.
        if (c == '\0') {
            ended_ = true;
            if (raw.empty() && !truncated_)
                return false;
        } else if (c == '\r') {
            // For CR LF both characters are taken. A CR as the block's last byte may be followed
            // by an LF in the next block, which pendingCr_ marks.
            if (pos_ < text_.size()) {
                if (text_[pos_] == '\n')
                    ++pos_;
            } else {
                pendingCr_ = true;
            }
        }
        Emit(raw, line);
        return true;
    }
}

}  // namespace tellmark
