/*
 * Pins down how IniFile reads and writes a settings file: section and key lookups ignore case and
 * take the first match, integers and booleans are parsed strictly, and writes change only their
 * own lines while every other byte stays. IniSnapshot must answer like IniFile from a single
 * reading, and IniBatch must give what its changes give one call at a time, in a single write.
 * Refused writes (read-only, unreadable, full disk, impossible path, bad names) must leave the
 * file and its folder as they were, with only the lock file beside the file. Threads and forked
 * processes writing together must lose no key, and readers must never see a half-written file.
 */
#include "platform/IniFile.h"

#include "platform/IniBatch.h"
#include "platform/IniSnapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/ChildProcess.h"
#include "testkit/FileWriteCounter.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Sorted so the comparisons with expected name lists do not depend on the order in which the
// directory iterator yields entries.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a folder holds after writes to its settings file, refused or not: the file and the lock
// file of its writers, and nothing else (no temporary file).
const std::vector<std::string> kFileAndLock{"Tellmark.INI", "Tellmark.INI.lock"};

// Each test gets a fresh temporary folder; file_ is built from dir_, so dir_ must stay declared
// first, since members are initialised in declaration order.
class IniFileTest : public ::testing::Test {
  protected:
    // Overwrites the settings file with raw bytes and returns its path, so a test can construct an
    // IniFile straight from the call.
    fs::path Write(const std::string& bytes) {
        WriteFileBytes(file_, bytes);
        return file_;
    }

    TempDir dir_;
    fs::path file_ = dir_ / "Tellmark.INI";
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreatedByReadsOrErase) {
    IniFile ini(file_);
    EXPECT_EQ(ini.ReadString("Server", "Port", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Server", "FontSize", 10), 10);
    EXPECT_TRUE(ini.ReadBool("Server", "UseKestrelPrice", true));
    EXPECT_TRUE(ini.ReadSections().empty());
    // A missing file has no section to remove, so the erase has nothing to write, and the check
    // below shows that it then creates no file.
    ini.EraseSection("Server");
    EXPECT_FALSE(fs::exists(file_));
}

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // "<default>" when the key must read as missing
};

TEST_F(IniFileTest, ReadString) {
    // The cases fix the reading rules: names match without regard to case, blanks around keys,
    // values and header text are trimmed, one matching pair of quotes is stripped, while
    // mismatched or lone quotes stay. Only the first of duplicate keys or sections is searched,
    // and lines without '=' or with an unclosed bracket are skipped. For example, A=""x"" loses
    // only its outer pair and reads as "x" with its quotes.
    const ReadCase cases[] = {
        {"matched without case", "[server]\nPORT=1\n", "Server", "Port", "1"},
        {"blanks around key and value", "[S]\n \t A \t= \t x y \t\n", "S", "A", "x y"},
        {"blanks inside header", "  [ S ]  \nA=1\n", "S", "A", "1"},
        {"text after header", "[S] ; note\nA=1\n", "S", "A", "1"},
        {"double quotes", "[S]\nA=\" a b \"\n", "S", "A", " a b "},
        {"single quotes", "[S]\nA='x'\n", "S", "A", "x"},
        {"one pair of quotes only", "[S]\nA=\"\"x\"\"\n", "S", "A", "\"x\""},
        {"quotes that do not match", "[S]\nA=\"x'\n", "S", "A", "\"x'"},
        {"a lone quote", "[S]\nA=\"\n", "S", "A", "\""},
        {"empty value is not missing", "[S]\nA=\n", "S", "A", ""},
        {"equals sign in value", "[S]\nA=b=c\n", "S", "A", "b=c"},
        {"CR LF line ends", "[S]\r\nA=1\r\n", "S", "A", "1"},
        {"no line end at the end", "[S]\nA=1", "S", "A", "1"},
        {"byte order mark", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "1"},
        {"first of duplicate keys", "[S]\nA=1\na=2\n", "S", "A", "1"},
        {"line without equals sign", "[S]\nA\nA=2\n", "S", "A", "2"},
        {"unclosed bracket is no header", "[S]\n[T\nA=1\n", "S", "A", "1"},
        {"missing key", "[S]\nB=1\n", "S", "A", "<default>"},
        {"missing section", "[T]\nA=1\n", "S", "A", "<default>"},
        {"comment", "[S]\n;A=1\n  ; A=2\n", "S", "A", "<default>"},
        {"key before any section", "A=1\n[S]\n", "S", "A", "<default>"},
        {"key of the next section", "[S]\n[T]\nA=1\n", "S", "A", "<default>"},
        {"key only in a later duplicate section", "[S]\nB=1\n[s]\nA=2\n", "S", "A", "<default>"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(Write(c.file));
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
        // Every case is read both straight from the file and from a snapshot of it, so the two
        // readers must stay in step.
        EXPECT_EQ(IniSnapshot(ini).ReadString(c.section, c.key, "<default>"), c.expected);
    }
}

TEST_F(IniFileTest, ReadInteger) {
    // Accepted: an optional sign, then decimal digits, where leading zeros still mean decimal (010
    // is 10), or 0x/0X hex up to 0x7FFFFFFF, inside optional quotes and blanks. Anything past the
    // 32-bit range, a sign before 0x, or trailing text reads as the default 7; for example
    // 2147483648 is INT_MAX + 1 and so falls back to 7.
    const struct {
        std::string value;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-5", -5},
        {"+5", 5},
        {"010", 10},
        {"0x0C", 12},
        {"0X1f", 31},
        {"0x7FFFFFFF", INT_MAX},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"\"12\"", 12},
        {"  12  ", 12},
        // Everything below is not a valid integer and reads as the default.
        {"", 7},
        {"abc", 7},
        {"12abc", 7},
        {"1.5", 7},
        {"1e3", 7},
        {"-", 7},
        {"- 5", 7},
        {"+-5", 7},
        {"0x", 7},
        {"0xG", 7},
        {"-0x10", 7},
        {"0x-1", 7},
        {"2147483648", 7},
        {"-2147483649", 7},
        {"0x80000000", 7},
        {"99999999999999999999999", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        IniFile ini(Write("[S]\nN=" + c.value + "\n"));
        EXPECT_EQ(ini.ReadInteger("S", "N", 7), c.expected);
        EXPECT_EQ(IniSnapshot(ini).ReadInteger("S", "N", 7), c.expected);
    }
}

TEST_F(IniFileTest, ReadBool) {
    // A value that parses as a nonzero integer reads as true, and one that parses as zero reads as
    // false. Anything that is not an integer, such as "yes" or an empty value, gives the default,
    // so "yes" with default false reads false.
    const struct {
        const char* value;
        bool def;
        bool expected;
    } cases[] = {
        {"1", false, true},    {"2", false, true},   {"-1", false, true},   {"0x10", false, true},
        {"0", true, false},    {"0x0", true, false}, {"-0", true, false},   {"abc", true, true},
        {"abc", false, false}, {"", true, true},     {"yes", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\", default " + (c.def ? "1" : "0"));
        IniFile ini(Write(std::string("[S]\nB=") + c.value + "\n"));
        EXPECT_EQ(ini.ReadBool("S", "B", c.def), c.expected);
    }
}

TEST_F(IniFileTest, ReadSectionsInFileOrderWithDuplicates) {
    // The lines before the first header, the comment line, the unclosed [T and the bracketed value
    // after A= give no section. [] gives an empty name, and headers keep the file's spelling,
    // trimmed of the blanks around them.
    IniFile ini(Write("x=1\n[Server]\n;[Comment]\n[ PEER 10.0.0.7 ]\n[T\n[server]\n[]\nA=[B]\n"));
    const std::vector<std::string> expected{"Server", "PEER 10.0.0.7", "server", ""};
    EXPECT_EQ(ini.ReadSections(), expected);
    EXPECT_EQ(IniSnapshot(ini).ReadSections(), expected);
}

// A snapshot reads the file once, when it is made, and serves every key of every section from
// that reading: what is written afterwards, or the file's removal, does not reach it.
TEST_F(IniFileTest, SnapshotServesOneReading) {
    std::string file = "\xEF\xBB\xBF[PEER 10.0.0.1]\nA=first\n";
    for (int i = 2; i <= 300; ++i)
        file += "[PEER 10.0.0." + std::to_string(i) + "]\nA=" + std::to_string(i) + "\nB=x\n";
    file += "[peer 10.0.0.2]\nA=later\nC=later\n";
    IniFile ini(Write(file));
    const IniSnapshot snapshot(ini);
    // The change and the removal of the file come after the snapshot is made, so every answer
    // below must still come from the first reading.
    ini.WriteString("PEER 10.0.0.1", "A", "changed");
    fs::remove(file_);
    EXPECT_EQ(snapshot.ReadSections().size(), 301u);
    EXPECT_EQ(snapshot.ReadString("peer 10.0.0.1", "a", ""), "first");
    EXPECT_EQ(snapshot.ReadInteger("PEER 10.0.0.2", "A", -1), 2);
    EXPECT_EQ(snapshot.ReadString("PEER 10.0.0.2", "C", "<default>"), "<default>");
    EXPECT_EQ(snapshot.ReadInteger("PEER 10.0.0.300", "A", -1), 300);
    EXPECT_EQ(snapshot.ReadString("PEER 10.0.0.300", "B", ""), "x");
    EXPECT_EQ(snapshot.ReadString("PEER 10.0.0.301", "A", "<default>"), "<default>");
    // A snapshot made from a path that no longer exists has no sections.
    EXPECT_TRUE(IniSnapshot(file_).ReadSections().empty());
}

// IniFile keeps no cache: a change written by the test, or by another IniFile on the same path, is
// seen by the very next read.
TEST_F(IniFileTest, EveryCallGoesToTheFile) {
    IniFile ini(Write("[S]\nA=1\n"));
    IniFile other(file_);
    EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
    Write("[S]\nA=2\n");
    EXPECT_EQ(ini.ReadString("S", "A", ""), "2");
    other.WriteString("S", "A", "3");
    EXPECT_EQ(ini.ReadInteger("S", "A", 0), 3);
}

struct WriteCase {
    const char* name;
    std::string before;  // empty: no file
    std::function<void(IniFile&)> change;
    std::string after;
};

void Set(IniFile& ini, const char* s, const char* k, const char* v) {
    ini.WriteString(s, k, v);
}

TEST_F(IniFileTest, WritesTouchOnlyTheirLines) {
    // The explicit length keeps the NUL bytes that a plain literal would cut off; with the
    // 300000-byte line and the unclosed header with bare CRs, all of it must come back unchanged
    // after a key below it is rewritten.
    const std::string kGarbage =
        std::string("\x01\xff\0[\n=x\n", 9) + std::string(300000, '#') + "\n[S\n\r\r\n";
    // The expected texts fix the write rules: a matched key line becomes key=value, with the
    // file's spelling of the key and no blanks. A new key goes after the section's last key, ahead
    // of blank lines, and a new section is appended after one blank line. New lines take the
    // file's first line end, or CR LF in a new file. Values with blanks at their ends or quotes at
    // both ends get double quotes, and each CR or LF becomes a blank, so a\r\nb turns into "a  b".
    const WriteCase cases[] = {
        {"new file gets CR LF", "", [](IniFile& i) { Set(i, "S", "A", "1"); }, "[S]\r\nA=1\r\n"},
        {"replace in place, key keeps its spelling", "; head\n[S]\n  A  =  1 \nB=2\n\n[T]\nA=x\n",
         [](IniFile& i) { Set(i, "s", "a", "9"); }, "; head\n[S]\nA=9\nB=2\n\n[T]\nA=x\n"},
        {"new key after the last key, before blank lines", "[S]\nA=1\n\n\n[T]\nB=2\n",
         [](IniFile& i) { Set(i, "S", "C", "3"); }, "[S]\nA=1\nC=3\n\n\n[T]\nB=2\n"},
        {"new key under a bare header", "[S]\n[T]\n", [](IniFile& i) { Set(i, "S", "A", "1"); },
         "[S]\nA=1\n[T]\n"},
        {"new key when the last line has no line end", "[S]\r\nA=1",
         [](IniFile& i) { Set(i, "S", "B", "2"); }, "[S]\r\nA=1\r\nB=2\r\n"},
        {"new section at the end", "[S]\nA=1\n", [](IniFile& i) { Set(i, "T", "B", "2"); },
         "[S]\nA=1\n\n[T]\nB=2\n"},
        {"new section after a blank last line", "[S]\nA=1\n\n",
         [](IniFile& i) { Set(i, "T", "B", "2"); }, "[S]\nA=1\n\n[T]\nB=2\n"},
        {"new section when the last line has no line end", "[S]\r\nA=1",
         [](IniFile& i) { Set(i, "T", "B", "2"); }, "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
        {"new lines take the first line end of the file", "[S]\r\nA=1\nB=2\r\n",
         [](IniFile& i) { Set(i, "S", "C", "3"); }, "[S]\r\nA=1\nB=2\r\nC=3\r\n"},
        {"first of duplicate sections", "[S]\nA=1\n[s]\nA=2\n",
         [](IniFile& i) { Set(i, "S", "A", "3"); }, "[S]\nA=3\n[s]\nA=2\n"},
        {"first of duplicate keys", "[S]\nA=1\nA=2\n", [](IniFile& i) { Set(i, "S", "A", "3"); },
         "[S]\nA=3\nA=2\n"},
        {"comment and odd lines stay", "[S]\n; A=0\ngarbage\nA=1\n",
         [](IniFile& i) { Set(i, "S", "A", "2"); }, "[S]\n; A=0\ngarbage\nA=2\n"},
        {"byte order mark stays", "\xEF\xBB\xBF[S]\nA=1\n",
         [](IniFile& i) { Set(i, "S", "A", "2"); }, "\xEF\xBB\xBF[S]\nA=2\n"},
        {"integer", "", [](IniFile& i) { i.WriteInteger("S", "N", -5); }, "[S]\r\nN=-5\r\n"},
        {"booleans", "",
         [](IniFile& i) {
             // Booleans are stored as 1 and 0, forms ReadBool reads back as true and false.
             i.WriteBool("S", "T", true);
             i.WriteBool("S", "F", false);
         },
         "[S]\r\nT=1\r\nF=0\r\n"},
        {"value with blanks at its ends is quoted", "", [](IniFile& i) { Set(i, "S", "A", " a "); },
         "[S]\r\nA=\" a \"\r\n"},
        {"value in quotes is quoted", "", [](IniFile& i) { Set(i, "S", "A", "'x'"); },
         "[S]\r\nA=\"'x'\"\r\n"},
        {"line breaks in a value become blanks", "", [](IniFile& i) { Set(i, "S", "A", "a\r\nb"); },
         "[S]\r\nA=a  b\r\n"},
        {"erase every section of the name", "[S]\nA=1\n\n[T]\nB=2\n[s]\nC=3\n",
         [](IniFile& i) { i.EraseSection("S"); }, "[T]\nB=2\n"},
        {"erase the last section", "[T]\nB=2\n\n[S]\nA=1", [](IniFile& i) { i.EraseSection("s"); },
         "[T]\nB=2\n\n"},
        {"erase keeps the byte order mark", "\xEF\xBB\xBF[S]\nA=1\n[T]\nB=2\n",
         [](IniFile& i) { i.EraseSection("S"); }, "\xEF\xBB\xBF[T]\nB=2\n"},
        {"erase a missing section", "[T]\r\nB=2", [](IniFile& i) { i.EraseSection("S"); },
         "[T]\r\nB=2"},
        {"binary garbage and a very long line stay", kGarbage + "[S]\nA=1",
         [](IniFile& i) { Set(i, "S", "A", "2"); }, kGarbage + "[S]\nA=2"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own file, or from none when before is empty, so the new-file
        // cases exercise creation.
        fs::remove(file_);
        if (!c.before.empty())
            Write(c.before);
        IniFile ini(file_);
        // EraseSection drops each header of that name, in any case, with its lines up to the next
        // header, blank lines included; a missing section leaves the file byte for byte as it was.
        c.change(ini);
        EXPECT_EQ(ReadFileBytes(file_), c.after);
        // After every case only the file and its lock file may be in the folder, so no temporary
        // file is left behind.
        EXPECT_EQ(FolderEntries(dir_.path()), kFileAndLock);
    }
}

// A batch means what its changes mean one call at a time, and reaches the file in one write.
TEST_F(IniFileTest, BatchIsTheSameChangesInOneWrite) {
    const std::string before = "; head\r\n[S]\r\nA=1\r\n\r\n[PEER 1]\r\nX=1\r\n[T]\r\nB=2\r\n";
    IniBatch batch;
    // The changes touch a key in other case, erase a section and later write into it again, extend
    // an existing section, add a new one, and erase a missing one, so the result depends on the
    // batch keeping their order.
    batch.WriteString("s", "a", " spaced ")
        .EraseSection("PEER 1")
        .WriteInteger("T", "N", -3)
        .WriteBool("New", "F", false)
        .EraseSection("Missing")
        .WriteString("PEER 1", "X", "again");
    // Two hundred keys in one new section add many changes that must still reach the file in the
    // single write counted below.
    for (int i = 0; i < 200; ++i)
        batch.WriteInteger("Many", "K" + std::to_string(i), i);

    Write(before);
    const fs::path oneByOne = dir_ / "one-by-one.INI";
    WriteFileBytes(oneByOne, before);
    IniFile single(oneByOne);
    // The expected file is built by replaying the batch's changes in order, through single calls,
    // on a copy of the same text.
    for (const IniBatch::Change& change : batch.Changes()) {
        if (change.kind == IniBatch::Change::Kind::Write)
            single.WriteString(change.section, change.key, change.value);
        else
            single.EraseSection(change.section);
    }

    // Counting starts here, after the setup writes above, so only Apply's write is counted.
    test::FileWriteCounter writes(file_);
    IniFile(file_).Apply(batch);
    EXPECT_EQ(ReadFileBytes(file_), ReadFileBytes(oneByOne));
    EXPECT_EQ(writes.Count(), 1);

    // Nothing to change writes nothing; a missing file is made only by a write.
    IniFile(file_).Apply(IniBatch().EraseSection("Missing"));
    // Erasing a missing section changes nothing, so the count stays at one.
    EXPECT_EQ(writes.Count(), 1);
    fs::remove(file_);
    // With the file gone, a batch holding only an erase has nothing to write, so no file is made.
    IniFile(file_).Apply(IniBatch().EraseSection("S"));
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(IniFileTest, BatchIsRefusedWhole) {
    // A key holding '=' is rejected as soon as the change is added to a batch, before any file is
    // involved.
    EXPECT_THROW(IniBatch().WriteString("S", "A=", "x"), std::invalid_argument);
    const std::string before = "[S]\r\nA=1\r\n";
    Write(before);
    fs::permissions(file_, fs::perms::owner_read);
    IniBatch batch;
    batch.EraseSection("S").WriteString("T", "B", "2");
    // The file is read-only, so Apply must throw, and neither the erase of S nor the new key may
    // reach the file.
    EXPECT_THROW(IniFile(file_).Apply(batch), IniWriteError);
    EXPECT_EQ(ReadFileBytes(file_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), kFileAndLock);
}

TEST_F(IniFileTest, WrittenTextReadsBackUnchanged) {
    // The values are ones a reader would otherwise trim, unquote, or take as comments, headers or
    // separators, plus an embedded NUL; writing each and reading it back checks that quoting on
    // write and unquoting on read undo each other.
    const std::string values[] = {"",
                                  "plain",
                                  " lead",
                                  "trail ",
                                  "\tboth\t",
                                  "\"dq\"",
                                  "'sq'",
                                  "\"",
                                  "\"\"",
                                  "a=b",
                                  "; not a comment",
                                  "[not a section]",
                                  "'mixed\"",
                                  std::string("nul\0in", 6)};
    Write("[S]\nA=old\n[T]\nA=other\n");
    IniFile ini(file_);
    for (const std::string& v : values) {
        SCOPED_TRACE("value \"" + v + "\"");
        ini.WriteString("S", "A", v);
        EXPECT_EQ(ini.ReadString("S", "A", "<default>"), v);
        ini.WriteString("New", "A", v);
        EXPECT_EQ(ini.ReadString("New", "A", "<default>"), v);
        // Writing A in S and in New must not disturb the key of the same name in T.
        EXPECT_EQ(ini.ReadString("T", "A", ""), "other");
    }
    // New is added by the first write and found by every later one, so it appears once, after the
    // existing sections.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S", "T", "New"}));
}

// Each name is one the file could not hold or would read back differently: empty names, blanks at
// an end, ']' or a line break in a section name, and '=', a leading '[' or ';', or a CR in a key.
TEST_F(IniFileTest, NamesTheFormatCannotHoldAreRejected) {
    const struct {
        const char* section;
        const char* key;
    } cases[] = {
        {"", "A"},    {"S", ""},    {" S", "A"}, {"S", "A "}, {"S]", "A"},
        {"S\n", "A"}, {"S", "A=B"}, {"S", "[A"}, {"S", ";A"}, {"S", "A\rB"},
    };
    Write("[S]\nA=1\n");
    IniFile ini(file_);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
        EXPECT_THROW(ini.WriteString(c.section, c.key, "x"), std::invalid_argument);
    }
    // Every refusal comes before any write, so the file keeps its first bytes.
    EXPECT_EQ(ReadFileBytes(file_), "[S]\nA=1\n");
}

TEST_F(IniFileTest, ReadOnlyFileIsRefusedAndKept) {
    const std::string before = "[S]\r\nA=1\r\n";
    Write(before);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
    IniFile ini(file_);
    try {
        ini.WriteString("S", "A", "2");
        FAIL() << "write to a read-only file succeeded";
    } catch (const IniWriteError& e) {
        // The message of IniWriteError names the path that could not be written.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file_.string());
    }
    // Writes to a new section and erases of an existing one are refused the same way.
    EXPECT_THROW(ini.WriteInteger("T", "N", 1), IniWriteError);
    EXPECT_THROW(ini.EraseSection("S"), IniWriteError);
    EXPECT_NO_THROW(ini.EraseSection("Missing"));  // nothing to write
    EXPECT_EQ(ReadFileBytes(file_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), kFileAndLock);
}

// A file that is there but cannot be read is not a missing file: a write to it is refused instead
// of replacing it with the one key written.
TEST_F(IniFileTest, UnreadableFileIsRefusedAndKept) {
    const std::string before = "[S]\nA=1\n[T]\nB=2\n";
    Write(before);
    // Write-only for its owner, an ordinary user (the superuser reads any file).
    if (::geteuid() == 0) {
        // The owner changes only when the test runs as the superuser, so that the owner-only
        // permission set below is not simply passed over by the superuser.
        ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    }
    fs::permissions(file_, fs::perms::owner_write);
    // The folder is opened to everyone so the ordinary user can reach the file and make the lock
    // file beside it.
    fs::permissions(dir_.path(), fs::perms::all);
    // Both outcomes are collected into one string in the other user's run and returned, so they
    // can be compared in one check.
    const auto refused = test::RunAsOrdinaryUser([&] {
        IniFile ini(file_);
        std::string out;
        try {
            ini.WriteString("S", "C", "3");
        } catch (const IniWriteError& e) {
            out += e.what();
        }
        try {
            ini.EraseSection("T");
            out += "; erased";
        } catch (const IniWriteError&) {
            out += "; erase refused";
        }
        return out;
    });
    // The new key and the erase are both refused, because the file's other lines cannot be read to
    // be kept.
    EXPECT_EQ(refused, "Unable to write to " + file_.string() + "; erase refused");
    // Read permission is restored so the test itself can check the bytes.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(file_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), kFileAndLock);
}

// A write that finds the file system full is refused and leaves the file and the folder as they
// were; once there is space again it is written.
TEST(IniFileFullDisk, WriteIsRefusedAndKeptUntilThereIsSpace) {
    test::SmallFileSystem small(test::SmallFileSystem::Kind::Tmpfs, 256 * 1024);
    // Where the small file system cannot be mounted, the test is skipped, not failed.
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason();
    const fs::path file = small.Path() / "Tellmark.INI";
    const std::string before = "[S]\nA=1\n[T]\nB=2\n";
    WriteFileBytes(file, before);
    // Fill must report a nonzero amount, so the file system really is full before the writes
    // below.
    ASSERT_GT(small.Fill(), 0u);
    IniFile ini(file);
    try {
        // A 20000-byte value cannot fit on the full file system, so the new file cannot be
        // written.
        ini.WriteString("S", "B", std::string(20000, 'b'));
        FAIL() << "write to a full file system succeeded";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.string());
    }
    EXPECT_THROW(ini.EraseSection("T"), IniWriteError);
    EXPECT_EQ(ReadFileBytes(file), before);
    // Only the filler joins the file and its lock, so the refused write left no partial file
    // behind.
    EXPECT_EQ(FolderEntries(small.Path()),
              (std::vector<std::string>{"Tellmark.INI", "Tellmark.INI.lock", "filler"}));
    small.Free();
    // After Free the same IniFile writes normally: B is added after A in S, and T's own B stays.
    ini.WriteString("S", "B", "2");
    EXPECT_EQ(ReadFileBytes(file), "[S]\nA=1\nB=2\n[T]\nB=2\n");
}

TEST_F(IniFileTest, WriteWhereNoFileCanBeMadeIsRefused) {
    WriteFileBytes(dir_ / "plain", "x");
    fs::create_directory(dir_ / "folder");
    // The file cannot be made under a missing folder, under a plain file, or where a folder
    // already holds the path.
    const fs::path paths[] = {dir_ / "missing" / "Tellmark.INI", dir_ / "plain" / "Tellmark.INI",
                              dir_ / "folder"};
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        IniFile ini(path);
        try {
            ini.WriteString("S", "A", "1");
            FAIL() << "write succeeded";
        } catch (const IniWriteError& e) {
            // Each refusal carries the same message with its own path.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
        }
    }
    // The refusals left nothing in the test folder, not even a lock file, and the folder given as
    // a path stays empty.
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(IniFileTest, ReplacementKeepsPermissionBitsAndSymbolicLinks) {
    Write("[S]\nA=1\n");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file_, mode);
    fs::create_symlink(file_, dir_ / "link.INI");
    // The write goes through the link: the target gets the new text and keeps its mode bits, and
    // the link is still a link, not replaced by a regular file.
    IniFile(dir_ / "link.INI").WriteString("S", "A", "2");
    EXPECT_EQ(fs::status(file_).permissions(), mode);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.INI"));
    EXPECT_EQ(ReadFileBytes(file_), "[S]\nA=2\n");
}

TEST_F(IniFileTest, NewFileTakesTheUsualPermissions) {
    // The umask is fixed at 022 for this write alone and restored at once, so the expected bits do
    // not depend on the process's own umask.
    const mode_t old = ::umask(022);
    IniFile(file_).WriteString("S", "A", "1");
    ::umask(old);
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
}

// Writers in several threads lose none of each other's keys, and a reader sees the old file or
// the new one, never a part of either.
TEST_F(IniFileTest, ConcurrentWritersAndReaders) {
    // Two long values of different lengths make a torn read visible: any read that is not exactly
    // one of them counts.
    const std::string longA(5000, 'a');
    const std::string longB(7000, 'b');
    Write("[R]\nV=" + longA + "\n");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        IniFile ini(file_);
        // The reader keeps reading until every writer has finished.
        while (!done) {
            std::string v = ini.ReadString("R", "V", "");
            if (v != longA && v != longB)
                ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            IniFile ini(file_);
            for (int i = 0; i < 20; ++i) {
                // Each thread writes its own keys under W, so a lost update shows up as a missing
                // key afterwards, while all threads keep overwriting the shared value of R.
                ini.WriteInteger("W", "K" + std::to_string(t) + "_" + std::to_string(i), i);
                ini.WriteString("R", "V", (i % 2) ? longA : longB);
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    IniFile ini(file_);
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ini.ReadInteger("W", "K" + std::to_string(t) + "_" + std::to_string(i), -1),
                      i);
        }
    }
    EXPECT_EQ(FolderEntries(dir_.path()), kFileAndLock);
}

// Two processes writing the same file at once lose none of each other's changes: each batch's
// read, change and replacement of the file is one step across processes.
TEST_F(IniFileTest, WritersInTwoProcessesLoseNoChange) {
    // Each child applies 60 batches, each adding its own key and updating its own Last counter in
    // S, where the key A from before must also survive.
    constexpr int kWrites = 60;
    Write("[S]\nA=1\n");
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // A refused write fails the child instead of running on in the parent's test runner.
            try {
                IniFile ini(file_);
                for (int i = 0; i < kWrites; ++i) {
                    ini.Apply(IniBatch()
                                  .WriteInteger("P" + std::to_string(c), "K" + std::to_string(i), i)
                                  .WriteInteger("S", "Last" + std::to_string(c), i));
                }
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // An exit status of 2 means a write was refused in that child.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniSnapshot file(file_);
    int lost = 0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kWrites; ++i)
            lost += file.ReadInteger("P" + std::to_string(c), "K" + std::to_string(i), -1) != i;
        EXPECT_EQ(file.ReadInteger("S", "Last" + std::to_string(c), -1), kWrites - 1);
    }
    EXPECT_EQ(lost, 0);
    // The key present before both children started must survive every replacement of the file.
    EXPECT_EQ(file.ReadInteger("S", "A", -1), 1);
}

}  // namespace
}  // namespace tellmark
