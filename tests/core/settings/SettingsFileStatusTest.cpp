/*
 * Checks CheckSettingsFile against each way a settings file can be present, absent or unusable,
 * and checks the message built from an unreadable result. Each table case builds the file in a
 * fresh temporary folder. The check then runs in a child process as an ordinary user, and the
 * child passes back the state and reason as text, which the parent turns back into a
 * SettingsFileStatus. The path in the result must be the path that was asked about.
 */
#include "settings/SettingsFileStatus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using State = SettingsFileStatus::State;
using test::TempDir;
using test::WriteFileBytes;

// 2,000 bytes of noise, the same every run.
std::string RandomBytes() {
    // A fixed seed makes the Mersenne Twister give the same sequence on every run, so this case's
    // bytes never change.
    std::mt19937 rng(15);
    std::string bytes(2000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// The check as an ordinary user sees it (the superuser reads every file).
SettingsFileStatus CheckAsOrdinaryUser(const fs::path& path) {
    const auto out = test::RunAsOrdinaryUser([&path] {
        const SettingsFileStatus status = CheckSettingsFile(path);
        // The state goes first as a decimal number, with the reason right after it. The parent
        // reads back only one character, so only states 0 to 9 survive the trip.
        return std::to_string(static_cast<int>(status.state)) + status.reason;
    });
    SettingsFileStatus status;
    status.path = path;
    // A child that failed or printed nothing gives a status holding only the path and the reason
    // "the check failed". No case expects that reason, so the case fails and shows it.
    if (!out || out->empty()) {
        status.reason = "the check failed";
        return status;
    }
    // Turns the leading digit back into the state, e.g. '2' minus '0' gives 2.
    status.state = static_cast<State>(out->front() - '0');
    status.reason = out->substr(1);
    return status;
}

TEST(SettingsFileStatus, EachStateOfTheFile) {
    const struct {
        const char* name;
        const char* file;  // in the test's folder
        std::function<void(const fs::path& file)> make;
        State state;
        const char* reason;
    } cases[] = {
        {"missing", "Tellmark.INI", [](const fs::path&) {}, State::Missing, ""},
        {"missing folder on the way", "gone/Tellmark.INI", [](const fs::path&) {}, State::Missing,
         ""},
        {"valid", "Tellmark.INI",
         [](const fs::path& f) { WriteFileBytes(f, "[Server]\r\nPort=4000\r\n"); }, State::Readable,
         ""},
        {"empty", "Tellmark.INI", [](const fs::path& f) { WriteFileBytes(f, ""); }, State::Readable,
         ""},
        {"tabs, Latin-1 and a DOS end mark", "Tellmark.INI",
         [](const fs::path& f) { WriteFileBytes(f, "[S]\n\tA=caf\xe9\n\x1a"); }, State::Readable,
         ""},
        {"no read permission", "Tellmark.INI",
         [](const fs::path& f) {
             WriteFileBytes(f, "[Server]\nPort=4000\n");
             fs::permissions(f, fs::perms::owner_write);
         },
         State::Unreadable, "Permission denied"},
        {"a folder in its place", "Tellmark.INI",
         [](const fs::path& f) { fs::create_directory(f); }, State::Unreadable, "Is a directory"},
        {"2,000 random bytes", "Tellmark.INI",
         [](const fs::path& f) { WriteFileBytes(f, RandomBytes()); }, State::Unreadable,
         "Not a text file"},
        {"a NUL far into a text file", "Tellmark.INI",
         [](const fs::path& f) {
             // The NUL sits at byte 70009: 9 bytes of "[Server]\n" plus 70000 'x's of plain text
             // before it.
             WriteFileBytes(f, "[Server]\n" + std::string(70000, 'x') + '\0' + "\n");
         },
         State::Unreadable, "Not a text file"},
        {"UTF-16", "Tellmark.INI",
         [](const fs::path& f) { WriteFileBytes(f, std::string("\xFF\xFE[\0S\0]\0", 8)); },
         State::Unreadable,
         "Written in UTF-16, which Tellmark does not read; save it as plain text"},
        {"a link to nothing", "Tellmark.INI",
         [](const fs::path& f) { fs::create_symlink(f.parent_path() / "gone.INI", f); },
         State::Unreadable, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Open to the ordinary user that the permission case runs as.
        fs::permissions(dir.path(), fs::perms::all);
        const fs::path file = dir / c.file;
        c.make(file);
        // is_regular_file follows links and is false for a missing path, a folder or a dangling
        // link, so only real files change owner. This happens only under effective user id 0,
        // since only then may chown give a file to another owner.
        if (fs::is_regular_file(file) && ::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        const SettingsFileStatus status = CheckAsOrdinaryUser(file);
        EXPECT_EQ(status.state, c.state) << status.reason;
        EXPECT_EQ(status.reason, c.reason);
        EXPECT_EQ(status.path, file);
    }
}

// Runs in this process, because a folder in the file's place is unreadable for any user. The
// message puts the heading, the path and the reason with a period on lines separated by "\n\r",
// followed by a blank line and the closing advice.
TEST(SettingsFileStatus, MessageNamesThePathAndTheReason) {
    TempDir dir;
    fs::create_directory(dir / "Tellmark.INI");
    const SettingsFileStatus status = CheckSettingsFile(dir / "Tellmark.INI");
    ASSERT_TRUE(status.Unreadable());
    EXPECT_EQ(status.Message(), "Unable to read the settings file\n\r" +
                                    (dir / "Tellmark.INI").string() +
                                    "\n\rIs a directory.\n\r\n\rTellmark neither uses nor changes "
                                    "this file. Correct it and start Tellmark again.");
}

}  // namespace
}  // namespace tellmark
