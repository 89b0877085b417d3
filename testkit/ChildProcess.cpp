/*
 * Runs test programs as child processes and captures their output. The constructor spawns the
 * program with standard input on /dev/null and standard output and error on two pipes. A reader
 * thread appends each pipe's bytes to out_ or err_ under mu_ and notifies changed_, which
 * WaitForStdout and WaitForStderr wait on. Wait reaps the child and then joins the reader.
 * RunAsOrdinaryUser instead forks, runs a callable in the child and sends its text back through a
 * pipe.
 */
#include "testkit/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace tellmark::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps these pipe ends out of the spawned program; the dup2 copies onto 1 and 2
    // lack that flag, so only the standard descriptors reach it.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The child starts with no blocked signals and default dispositions, whatever the test runner
    // has set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // There is no PATH search, so args[0] must be a path; posix_spawn returns the error number
    // instead of setting errno.
    int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent drops its write ends here, or the reader would never see end-of-file and Collect
    // would never return.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    reader_ = std::thread([this, out = outPipe[0], err = errPipe[0]] { Collect(out, err); });
}

ChildProcess::~ChildProcess() {
    // A zero timeout checks once; a child still running is killed and given up to ten seconds to
    // be reaped.
    if (!Wait(std::chrono::milliseconds(0))) {
        Signal(SIGKILL);
        Wait(std::chrono::seconds(10));
    }
    if (reader_.joinable())
        reader_.join();
}

void ChildProcess::Collect(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // End-of-file or a read error retires that pipe; the loop ends when both are retired.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::lock_guard lock(mu_);
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    }
    // One last wake-up once all output is in, so waiters recheck against the complete streams.
    std::lock_guard lock(mu_);
    changed_.notify_all();
}

void ChildProcess::Signal(int signal) {
    // After the child is reaped its pid may belong to another process, so no signal is sent then.
    if (!status_)
        kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int raw = 0;
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            // For example exit(2) gives 2, and death by SIGKILL (9) gives 128 + 9 = 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // waitpid runs at least once even for a zero timeout, then every 10 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status_ && reader_.joinable())
        reader_.join();  // the output is complete once it ended
    return status_;
}

bool ChildProcess::WaitFor(std::string ChildProcess::*stream, const std::string& text,
                           std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // The predicate is checked under mu_ before waiting, so text already collected returns true at
    // once.
    return changed_.wait_for(lock, timeout,
                             [&] { return (this->*stream).find(text) != std::string::npos; });
}

bool ChildProcess::WaitForStdout(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(&ChildProcess::out_, text, timeout);
}

bool ChildProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(&ChildProcess::err_, text, timeout);
}

std::string ChildProcess::Stdout() const {
    std::lock_guard lock(mu_);
    return out_;
}

std::string ChildProcess::Stderr() const {
    std::lock_guard lock(mu_);
    return err_;
}

RunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    // status keeps this first result, so a child killed after the timeout is reported as -1 even
    // though the second wait reaps it.
    std::optional<int> status = child.Wait(timeout);
    if (!status) {
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(10));
    }
    return {status.value_or(-1), child.Stdout(), child.Stderr()};
}

std::optional<std::string> RunAsOrdinaryUser(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        // setgid must come before setuid, since after leaving the superuser the group can no
        // longer change; failure exits with 3.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string out;
        try {
            out = work();
        } catch (...) {
            _exit(5);  // not into the parent's test runner, which the child shares
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(4);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    // End-of-file comes when the child exits, since the parent closed its write end; an
    // interrupted read is retried.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

}  // namespace tellmark::test
