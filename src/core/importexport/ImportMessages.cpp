/*
 * Builds the texts that the import and the export show. They are made from the import option, a
 * field name, a failed line, or the export's count of values that do not read back. Line breaks
 * are written as "\n\r".
 */
#include "importexport/ImportMessages.h"

#include "platform/LocaleCharset.h"

namespace tellmark {

namespace {

// A line longer than this is shown by its start in the question: a box as wide as a line of a
// megabyte helps nobody.
constexpr std::size_t kShownLine = 500;

}  // namespace

std::string ConfirmationText(int importOpts) {
    // The cases match kOverwriteReplace, kAppendSkip and kAppendUpdate. Any other value, such as
    // -1 for no choice, gives an empty text.
    switch (importOpts) {
        case 0:
            return "Are you sure you want to Replace/Overwrite your file?";
        case 1:
            return "Are you sure you want to Append with Skip on your file?";
        case 2:
            return "Are you sure you want to Append with Update on your file?";
        default:
            return {};
    }
}

std::string FieldNotFoundText(std::string_view entry) {
    return "Field " + std::string(entry) + " not found in table.";
}

std::string FailedLineQuestion(std::string_view line, const std::string& loggedIn) {
    // The line is cut to the prefix that Utf8Prefix gives for kShownLine. For example, a line of
    // 2000 bytes is shown by its start, followed by "...".
    std::string shown(line.substr(0, Utf8Prefix(line, kShownLine)));
    if (shown.size() < line.size())
        shown += "...";
    std::string text =
        "There was an error with the setup of your file. Please check \n\r"
        "that you have the correct order of fields in the import list.\n\r\r\r"
        "The error is in the following line: \n\r" +
        shown + "\n\r" + "\n\r";
    // An empty loggedIn means the line was not logged, so the sentence about the log is left out.
    if (!loggedIn.empty())
        text += "The line was written to the error log " + loggedIn + ".\n\r\n\r";
    return text + "Do you want to continue with the import?";
}

std::string ExportedText(std::int64_t valuesThatDoNotReadBack) {
    std::string text = kExported;
    if (valuesThatDoNotReadBack > 0) {
        // For example, 1 gives "1 value holds" and 3 gives "3 values hold". Zero or a negative
        // count adds nothing.
        text += "\n\r\n\r" + std::to_string(valuesThatDoNotReadBack) +
                (valuesThatDoNotReadBack == 1 ? " value holds" : " values hold") +
                " the delimiter, a double quote or a line break and will not read back as "
                "written.";
    }
    return text;
}

}  // namespace tellmark
