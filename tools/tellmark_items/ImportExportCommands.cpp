// tellmark-items import and export: the runs of the import/export dialog without a window. A line
// that cannot be stored is logged as with Yes to All, a field name that the table lacks is named
// once on standard error, and a terminal shows a progress line. Ctrl+C stops an import after the
// lines stored so far, as the dialog's Cancel does.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "ItemsCommand.h"
#include "app/SystemMessage.h"
#include "importexport/ImportErrorLog.h"
#include "importexport/ImportMessages.h"
#include "importexport/ImportSetup.h"
#include "importexport/ItemExport.h"
#include "importexport/ItemImport.h"
#include "platform/IniFile.h"
#include "tables/ItemsTable.h"

namespace tellmark::items_tool {

namespace {

// The run could not start: a wrong command line, no items table, a file that cannot be opened or
// created.
constexpr int kNotStarted = kWrongUsage;
// Done in part: some lines failed, or the run stopped part way.
constexpr int kPartly = kFailed;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

// Ctrl+C asks the run to stop while it lasts.
class InterruptToCancel {
  public:
    InterruptToCancel() {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptToCancel() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptToCancel(const InterruptToCancel&) = delete;
    InterruptToCancel& operator=(const InterruptToCancel&) = delete;

  private:
    struct sigaction previous_ {};
};

// The progress line on a terminal: done, rate and time left, rewritten in place.
class ProgressLine {
  public:
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // done of total, in what the total counts; what is counted per second is `unit`.
    void Show(std::int64_t count, const char* unit, double fraction) {
        if (!shown_)
            return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        char text[160];
        int n = std::snprintf(text, sizeof text, "\r%lld %s", static_cast<long long>(count), unit);
        if (seconds > 0.5) {
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %.0f %s/s",
                               static_cast<double>(count) / seconds, unit);
            if (fraction > 0.001 && fraction < 1) {
                const auto left = static_cast<long long>(seconds * (1 - fraction) / fraction);
                std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                              ", %lld:%02lld left   ", left / 60, left % 60);
            }
        }
        std::cerr << text << std::flush;
        dirty_ = true;
    }
    void Finish() {
        if (dirty_)
            std::cerr << "\n";
        dirty_ = false;
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool dirty_ = false;
    Clock::time_point start_;
};

class CommandLineHost final : public ImportHost {
  public:
    void Warning(const std::string& text) override { Say(text); }
    void Message(const std::string& text) override { Say(text); }
    LineAnswer AskContinue(const std::string&) override { return LineAnswer::YesToAll; }
    void Progress(const ImportProgress& p) override {
        progress_.Show(p.lines, "lines",
                       p.fileSize ? static_cast<double>(p.bytesRead) / p.fileSize : 0);
    }
    bool CancelRequested() override { return interrupted != 0; }
    void Done() { progress_.Finish(); }

  private:
    void Say(const std::string& text) {
        progress_.Finish();
        std::cerr << PlainText(text) << "\n";
    }
    ProgressLine progress_;
};

class CommandLineExportHost final : public ExportHost {
  public:
    void Progress(std::int64_t records, std::int64_t total) override {
        progress_.Show(records, "items", total ? static_cast<double>(records) / total : 0);
    }
    bool CancelRequested() override { return interrupted != 0; }
    void Done() { progress_.Finish(); }

  private:
    ProgressLine progress_;
};

// PATH and the options of import or export over the saved setup; an error text when the command
// line is wrong.
std::string ReadOptions(const std::string& command, const std::vector<std::string>& args,
                        ImportSetup& setup) {
    const bool import = command == "import";
    bool havePath = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "--fields") {
            const std::string* v = value();
            if (!v)
                return "--fields needs a list";
            setup.SelectedList.clear();
            std::stringstream list(*v);
            for (std::string entry; std::getline(list, entry, ',');)
                setup.SelectedList.push_back(entry);
        } else if (arg == "--delimiter") {
            const std::map<std::string, int> names = {{"comma", 0}, {"semicolon", 1}, {"tab", 2}};
            const std::string* v = value();
            if (!v || !names.count(*v))
                return "--delimiter takes comma, semicolon or tab";
            setup.Delimiter = names.at(*v);
        } else if (import && arg == "--mode") {
            const std::map<std::string, int> names = {
                {"replace", kOverwriteReplace}, {"skip", kAppendSkip}, {"update", kAppendUpdate}};
            const std::string* v = value();
            if (!v || !names.count(*v))
                return "--mode takes replace, skip or update";
            setup.ImportOpts = names.at(*v);
        } else if (import && (arg == "--skip-first-line" || arg == "--no-skip-first-line")) {
            setup.SkipFirstLine = arg == "--skip-first-line";
        } else if (import && (arg == "--quotes" || arg == "--no-quotes")) {
            setup.TextHasQuotes = arg == "--quotes";
        } else if (arg.starts_with("--")) {
            return "unknown option " + arg + " for " + command;
        } else if (!havePath) {
            setup.ImpFileName = arg;
            havePath = true;
        } else {
            return command + " takes one file";
        }
    }
    if (!havePath)
        return command + " needs the file's path";
    if (DelimiterChar(setup.Delimiter) == 0)
        return "the saved setup chooses no delimiter: give --delimiter";
    if (import && (setup.ImportOpts < 0 || setup.ImportOpts > 2))
        return "the saved setup chooses no import option: give --mode";
    return {};
}

int Refused(const std::string& message) {
    std::cerr << PlainText(message) << "\n";
    return kNotStarted;
}

// The saved setup under the command line's options, and the items table's folder, checked and
// brought to the table's structure as the Item Data page does before it opens the table. An exit
// status when the run cannot start.
std::optional<int> Prepare(const ItemsToolContext& context, const std::string& command,
                           const std::vector<std::string>& args, ImportSetup& setup,
                           std::string& folder) {
    // The locale's character set is the files' code page, its decimal separator that of prices.
    std::setlocale(LC_ALL, "");
    setup = LoadImportSetup(IniFile(context.settings));
    if (const std::string error = ReadOptions(command, args, setup); !error.empty())
        return Usage(error);
    folder = context.DataFolder();
    try {
        if (ItemsTable::Check(folder))
            return std::nullopt;
    } catch (const std::exception&) {
    }
    return Refused("Error opening the Items table.\n\r" + folder);
}

}  // namespace

int RunImportFile(const ItemsToolContext& context, const std::vector<std::string>& args) {
    ImportSetup setup;
    std::string folder;
    if (const auto status = Prepare(context, "import", args, setup, folder))
        return *status;

    PlainItemsTable table(folder);
    CommandLineHost host;
    InterruptToCancel interrupt;
    ImportRun run;
    run.setup = setup;
    run.errorLog = ErrorLogPath(context.settings);
    const ImportResult r = RunImport(run, table, host);
    host.Done();
    if (r.end == ImportResult::End::NotStarted)
        return kNotStarted;

    std::cout << r.lines << (r.lines == 1 ? " line" : " lines") << " read from "
              << setup.ImpFileName << ": " << r.added << " added, " << r.updated << " updated, "
              << r.unchanged << " unchanged, " << r.skipped << " skipped, " << r.discarded
              << " without barcode, " << r.failed << " failed.\n";
    if (r.failed > 0) {
        std::cout << r.failed << (r.failed == 1 ? " line" : " lines")
                  << " could not be stored; see " << run.errorLog.string() << ".\n";
    }
    if (r.end == ImportResult::End::Cancelled)
        std::cout << "Stopped: the lines before line " << r.lines + 1 << " are stored.\n";
    return r.end == ImportResult::End::Completed && r.failed == 0 ? kDone : kPartly;
}

int RunExportFile(const ItemsToolContext& context, const std::vector<std::string>& args) {
    ImportSetup setup;
    std::string folder;
    if (const auto status = Prepare(context, "export", args, setup, folder))
        return *status;

    CommandLineExportHost host;
    InterruptToCancel interrupt;
    ExportRun run;
    run.setup = setup;
    run.folder = folder;
    const ExportResult r = RunExport(run, host);
    host.Done();
    switch (r.end) {
        case ExportResult::End::Exported:
            std::cout << PlainText(ExportedText(r.valuesThatDoNotReadBack)) << "\n"
                      << r.records << (r.records == 1 ? " item" : " items") << " written to "
                      << setup.ImpFileName << ".\n";
            return kDone;
        case ExportResult::End::Cancelled:
            std::cout << "Stopped: " << r.records << (r.records == 1 ? " item" : " items")
                      << " written to " << setup.ImpFileName << ".\n";
            return kPartly;
        case ExportResult::End::Failed:
            std::cerr << kCannotExport << "\n" << r.error << "\n";
            return r.fileCreated ? kPartly : kNotStarted;
    }
    return kPartly;
}

}  // namespace tellmark::items_tool
