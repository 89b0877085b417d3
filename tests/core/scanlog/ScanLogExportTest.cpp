/*
 * Tests writing the scan log to a text file and the charset conversion used for it.
 * AppendScanLogFile creates or extends a file, ends every line with CR LF, and throws
 * ScanLogExportError carrying the path and the system's error text. ExportFilePath adds .txt to a
 * typed name that has no extension, unless a file of that name already exists. ToCharset and
 * ToLocaleCharset convert UTF-8 into the target set and put ? for whatever the set cannot hold.
 */
#include "scanlog/ScanLogExport.h"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/LocaleCharset.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

TEST(ScanLogExport, CreatesThenAppendsWithCrLf) {
    test::TempDir dir;
    const auto file = dir / "scans.txt";
    AppendScanLogFile(file, {"5, A, S", "3, Item not found, S"});
    AppendScanLogFile(file, {"7, B, S"});
    // The second call adds to the first call's bytes instead of replacing them, and the last line
    // also ends in CR LF.
    EXPECT_EQ(test::ReadFileBytes(file), "5, A, S\r\n3, Item not found, S\r\n7, B, S\r\n");
}

TEST(ScanLogExport, TypedNameWithoutExtensionGetsTxt) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "log", "");  // an existing file without extension, picked
    // Only the final name counts when looking for an extension: the dot in the folder v2.1 does
    // not stop .txt being added, and neither does the leading dot of .scans.
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"scans", "scans.txt"},
        {"scans.txt", "scans.txt"},
        {"scans.csv", "scans.csv"},
        {"v2.1/scans", "v2.1/scans.txt"},
        {"log", "log"},
        {".scans", ".scans.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ExportFilePath(dir / c.typed), dir / c.written);
    }
}

TEST(ScanLogExport, NamesTheFileThatCannotBeOpened) {
    test::TempDir dir;
    const auto file = dir / "missing-folder" / "scans.txt";
    try {
        AppendScanLogFile(file, {"1, A, S"});
        FAIL() << "no error";
    } catch (const ScanLogExportError& e) {
        // The folder does not exist, so the open fails, and the message must name both the full
        // path and the system's error.
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

TEST(ScanLogExport, WritingAFolderFails) {
    test::TempDir dir;
    // The temporary directory's own path names a folder, which cannot be opened for appending, so
    // the call throws.
    EXPECT_THROW(AppendScanLogFile(dir.path(), {"1, A, S"}), ScanLogExportError);
}

struct CharsetCase {
    const char* charset;
    std::string utf8;
    std::string expected;
};

TEST(LocaleCharset, ConvertsAndReplacesWhatTheSetCannotHold) {
    // In the invalid UTF-8 case each bad byte becomes its own ?: the stray 0xFF and the 0xC3 with
    // no continuation byte give two marks.
    const CharsetCase cases[] = {
        {"ISO-8859-1", "Caf\xC3\xA9, S", "Caf\xE9, S"},
        {"ISO-8859-1",
         "\xE2\x82\xAC"
         "5",
         "?5"},  // euro sign: not in Latin-1
        {"WINDOWS-1252",
         "\xE2\x82\xAC"
         "5",
         "\x80"
         "5"},  // but in the Windows code page
        {"ANSI_X3.4-1968", "na\xC3\xAFve", "na?ve"},
        {"UTF-8", "na\xC3\xAFve", "na\xC3\xAFve"},
        {"ISO-8859-1", "bad \xFF\xC3 bytes", "bad ?? bytes"},  // invalid UTF-8
        {"ISO-8859-1", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToCharset(c.utf8, c.charset), c.expected) << c.charset << " " << c.utf8;
    }
}

TEST(LocaleCharset, CLocaleIsAscii) {
    // The C locale's charset is plain ASCII, so the two-byte é is replaced by a single ?.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ToLocaleCharset("Caf\xC3\xA9"), "Caf?");
}

}  // namespace
}  // namespace tellmark
