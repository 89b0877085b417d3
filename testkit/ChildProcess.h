#pragma once
// A program run as a child process for end-to-end tests: its standard output and standard error
// are collected while it runs; standard input is empty.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tellmark::test {

class ChildProcess {
  public:
    // Starts argv[0] (a path) with the arguments; throws std::runtime_error when it cannot.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Kills the child if it still runs and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal);
    // The exit code, or 128 + the signal that ended it; nothing when it still runs after timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Waits until the collected output (stdout or stderr) contains text; false on timeout.
    bool WaitForStdout(const std::string& text, std::chrono::milliseconds timeout);
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout);

    std::string Stdout() const;
    std::string Stderr() const;

  private:
    bool WaitFor(std::string ChildProcess::*stream, const std::string& text,
                 std::chrono::milliseconds timeout);
    void Collect(int outFd, int errFd);

    pid_t pid_ = -1;
    std::optional<int> status_;
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    std::thread reader_;
};

struct RunResult {
    int status = -1;  // as ChildProcess::Wait
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after timeout, status -1 then).
RunResult RunProgram(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs work in a forked child as an ordinary user, for what only the superuser may (reading any
// file, listening on a low port): when this process is the superuser the child first becomes
// user and group 65534. Returns the text that work returned, or nothing when the child failed (an
// exception that work throws included).
std::optional<std::string> RunAsOrdinaryUser(const std::function<std::string()>& work);

}  // namespace tellmark::test
