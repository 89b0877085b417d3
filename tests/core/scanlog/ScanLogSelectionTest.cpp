/*
 * Tests SelectScanLogLines, which picks scan log lines by a selection number and by whether the
 * result is printed or exported, and CompareScanLogText, its comparison that ignores case. For
 * printing, 0 gives all lines sorted, 1 the distinct lines, 2 the codes before the first comma,
 * and 3 the distinct codes. For export, 0 keeps log order, 1 gives the distinct lines sorted, and
 * 2 and 3 keep only lines marked Item not found. A selection of 4 gives nothing.
 */
#include "scanlog/ScanLogSelection.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>

namespace tellmark {
namespace {

using Lines = std::vector<std::string>;

// One parameter of the suite: the log, the selection number, print or export, and the lines
// expected back in order.
struct SelectionCase {
    const char* name;
    Lines log;
    int selection;
    ScanLogOutput output;
    Lines expected;
};

// Three scans at store S: code 5 found twice, code 3 not found.
const Lines kThreeScans = {"5, A, S", "3, Item not found, S", "5, A, S"};

// The words in a found line's description count for the export only when they are capitalised so.
const Lines kLookalikes = {"9, Item not found lamp, S", "8, item NOT found, S", "7, B, S"};

// Letter case: equal lines are taken once (the first stays); sorting ignores case.
const Lines kMixedCase = {"b, x, S", "B, X, S", "a, Y, S", "A, y, T"};

// Lets gtest name a failing parameter by its case name instead of printing the whole struct.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanLogSelection : public ::testing::TestWithParam<SelectionCase> {
  protected:
    // Fixing the C locale for the whole suite stops the case lowering, and so the sort order, from
    // depending on the machine's locale.
    static void SetUpTestSuite() { std::setlocale(LC_ALL, "C"); }
};

TEST_P(ScanLogSelection, TakesAndOrdersLines) {
    const auto& c = GetParam();
    EXPECT_EQ(SelectScanLogLines(c.log, c.selection, c.output), c.expected);
}

constexpr auto P = ScanLogOutput::Print;
constexpr auto E = ScanLogOutput::Export;

// kLookalikes shows that export matches the not-found words only with their exact capitals, while
// printing codes takes every line. Lines that are equal apart from case keep their log order when
// sorted, and when taken once the first of them stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanLogSelection,
    ::testing::Values(
        SelectionCase{
            "print_all_sorted", kThreeScans, 0, P, {"3, Item not found, S", "5, A, S", "5, A, S"}},
        SelectionCase{"print_unique", kThreeScans, 1, P, {"3, Item not found, S", "5, A, S"}},
        SelectionCase{"print_codes", kThreeScans, 2, P, {"3", "5", "5"}},
        SelectionCase{"print_unique_codes", kThreeScans, 3, P, {"3", "5"}},
        SelectionCase{"export_all_log_order", kThreeScans, 0, E, kThreeScans},
        SelectionCase{
            "export_unique_sorted", kThreeScans, 1, E, {"3, Item not found, S", "5, A, S"}},
        SelectionCase{"export_not_found", kThreeScans, 2, E, {"3, Item not found, S"}},
        SelectionCase{"export_unique_not_found", kThreeScans, 3, E, {"3, Item not found, S"}},
        SelectionCase{
            "export_not_found_with_case", kLookalikes, 2, E, {"9, Item not found lamp, S"}},
        SelectionCase{"print_codes_of_every_line", kLookalikes, 2, P, {"7", "8", "9"}},
        SelectionCase{
            "print_line_without_comma_gives_empty_code", {"42", "1, A, S"}, 2, P, {"", "1"}},
        SelectionCase{"print_sort_ignores_case_and_keeps_log_order_of_equals",
                      kMixedCase,
                      0,
                      P,
                      {"a, Y, S", "A, y, T", "b, x, S", "B, X, S"}},
        SelectionCase{"export_unique_first_of_equal_stays",
                      kMixedCase,
                      1,
                      E,
                      {"a, Y, S", "A, y, T", "b, x, S"}},
        SelectionCase{"print_unique_codes_ignore_case", kMixedCase, 3, P, {"a", "b"}},
        SelectionCase{"empty_log", {}, 1, P, {}},
        SelectionCase{"export_nothing_not_found", {"1, A, S"}, 3, E, {}},
        SelectionCase{"value_out_of_range", kThreeScans, 4, E, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanLogCompare, LowersNonAsciiInUtf8Locale) {
    // Only where the machine has a UTF-8 locale: lowering then treats Ä and ä alike.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The string that setlocale returns can be overwritten by the next call, so it is copied
    // before the locale is switched.
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    // Under C.UTF-8 the two texts differ only in case, the Ä against ä included, so they compare
    // equal.
    EXPECT_EQ(CompareScanLogText("\xC3\x84pfel, S", "\xC3\xA4PFEL, s"), 0);
    EXPECT_LT(CompareScanLogText("apple", "Banana"), 0);
    const Lines log = {"\xC3\x84, x", "\xC3\xA4, X"};
    // Taking distinct lines then merges the two lines, and the first in log order is the one kept.
    EXPECT_EQ(SelectScanLogLines(log, 1, E), Lines{"\xC3\x84, x"});
    // A failed EXPECT does not leave the test, so the earlier locale is always put back here once
    // the switch has succeeded.
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace tellmark
