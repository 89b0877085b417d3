#include "app/CommandLine.h"

#include <string_view>
#include <system_error>

namespace tellmark {

namespace {

namespace fs = std::filesystem;

// The running executable: /proc/self/exe where the system offers it, else argv[0].
fs::path ExecutablePath(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        exe = (argv0 && *argv0) ? fs::path(argv0) : fs::path("tellmark");
    fs::path absolute = fs::absolute(exe, ec);
    return ec ? exe : absolute;
}

fs::path DefaultSettingsPath(const char* argv0) {
    fs::path settings = ExecutablePath(argv0);
    settings.replace_extension(".INI");
    return settings;
}

fs::path AbsolutePath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine cmd;
    fs::path settings;
    for (int i = 1; i < argc && cmd.error.empty(); ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--headless") {
            cmd.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            cmd.help = true;
        } else if (arg == "--version") {
            cmd.version = true;
        } else if (arg == "--settings") {
            if (i + 1 >= argc || argv[i + 1] == nullptr || *argv[i + 1] == '\0') {
                cmd.error = "option --settings needs a file name";
            } else {
                settings = argv[++i];
            }
        } else if (arg.starts_with("--settings=")) {
            std::string_view value = arg.substr(std::string_view("--settings=").size());
            if (value.empty()) {
                cmd.error = "option --settings needs a file name";
            } else {
                settings = fs::path(std::string(value));
            }
        } else if (arg.starts_with("-")) {
            cmd.error = "unknown option " + std::string(arg);
        } else {
            cmd.error = "unexpected argument " + std::string(arg);
        }
    }
    cmd.settingsPath = settings.empty() ? DefaultSettingsPath(argc > 0 ? argv[0] : nullptr)
                                        : AbsolutePath(settings);
    cmd.exeFolder = cmd.settingsPath.parent_path();
    return cmd;
}

std::string CommandLineUsage() {
    return "Usage: tellmark [--headless] [--settings FILE]\n"
           "       tellmark --help | --version\n"
           "\n"
           "Tellmark answers the price checks of the store's barcode units.\n"
           "\n"
           "  --headless       serve without a window: the server starts at once, every scan-log\n"
           "                   line goes to standard output, messages to standard error; stop it\n"
           "                   with Ctrl+C or SIGTERM\n"
           "  --settings FILE  the settings file (also --settings=FILE); by default the file\n"
           "                   beside the executable named like it with the extension .INI\n"
           "  -h, --help       print this help and exit\n"
           "  --version        print the version and exit\n";
}

}  // namespace tellmark
