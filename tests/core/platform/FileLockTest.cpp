#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One holder at a time across processes; a holder killed outright leaves its lock file behind,
// and the file holds nothing.
TEST(FileLockTest, OneHolderAcrossProcessesUntilItEnds) {
    test::TempDir dir;
    const fs::path lockFile = dir / "Tellmark.INI.lock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const FileLock lock(lockFile, 0ms);
        const char held = lock.state() == FileLock::State::Held ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(held, 'y');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FileLock(lockFile, 100ms).state(), FileLock::State::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(fs::exists(lockFile));
    const FileLock after(lockFile, 0ms);
    EXPECT_EQ(after.state(), FileLock::State::Held);
}

// A lock file made by another user, which this one may only read, locks all the same; where no
// lock file can be made there is no lock to be had.
TEST(FileLockTest, ReadOnlyLockFileAndNoFolder) {
    test::TempDir dir;
    const fs::path lockFile = dir / "Tellmark.INI.lock";
    { const FileLock made(lockFile, 0ms); }
    fs::permissions(lockFile,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    const auto state = test::RunAsOrdinaryUser(
        [&] { return std::to_string(static_cast<int>(FileLock(lockFile, 0ms).state())); });
    EXPECT_EQ(state, std::to_string(static_cast<int>(FileLock::State::Held)));
    EXPECT_EQ(FileLock(dir / "missing" / "Tellmark.INI.lock", 0ms).state(),
              FileLock::State::Unavailable);
}

}  // namespace
}  // namespace tellmark
