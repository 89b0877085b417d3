// The scan log: batched appends, the selection dialog, print, export and Clear Display.
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <clocale>
#include <fstream>
#include <sstream>
#include <thread>

#include "GuiTestSupport.h"
#include "main/TdlgPrintItems.h"

using namespace tellmark;
using tellmark::test::WhenShown;
using tellmark::test::WindowFixture;
using Kind = ScriptedUserPrompts::Kind;

namespace {

// Chooses the selection in the next selection dialog and presses OK (or Cancel for -1).
void Choose(int selection) {
    // WhenShown comes from the test support header and is given a callback that receives the
    // dialog once it is shown. Each test calls Choose before triggering the menu action, so the
    // answer is ready for the dialog that action opens.
    WhenShown<TdlgPrintItems>([selection](TdlgPrintItems* d) {
        // The array order gives the index meaning: 0 All, 1 Unique, 2 Not found, 3 Unique not
        // found. selectionDialog shows that OK on the fourth button stores 3, so these indexes
        // match what the dialog stores.
        QRadioButton* buttons[] = {d->rbPrintAll, d->rbPrintUnique, d->rbPrintNotFound,
                                   d->rbPrintUniqueNotFound};
        // A negative index only cancels. Checking buttons[-1] would read outside the array, so it
        // must return before that line.
        if (selection < 0) {
            d->btnCancel->click();
            return;
        }
        buttons[selection]->setChecked(true);
        d->btnOK->click();
    });
}

// Binary mode keeps the "\r\n" pairs, so exports are compared byte for byte. A file that cannot be
// opened gives an empty string rather than an error.
std::string FileBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

class ScanLogOutputTest : public QObject {
    Q_OBJECT
  private slots:
    // The export test expects "é" written as its UTF-8 bytes, which depends on this locale being
    // set before any window starts.
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }
    void burstIsAppendedInOrder();
    void selectionDialog();
    void exportTwiceAppends();
    void exportSelectionsAndCancel();
    void exportFailureNamesIt();
    void printGoesToPrinterInOrder();
    void printUsesAsManyPagesAsNeeded();
    void printWithoutPrinterOrItems();
    void printToChosenPrinter();
    void printerFailure();
    void clearDisplay();
};

void ScanLogOutputTest::burstIsAppendedInOrder() {
    WindowFixture f;
    QVERIFY(f.Started());
    // 10,000 scans handed over by a worker at once: they arrive in a few batches, in order,
    // without any flush from the test.
    std::thread worker([&] {
        for (int i = 0; i < 10000; ++i) {
            // ScanLogged is called from a thread that is not the user-interface thread. The lines
            // must still reach ScanLog without the test flushing anything.
            f.window->Events().ScanLogged(std::to_string(i) + ", Item not found, S");
        }
    });
    worker.join();
    // Polls for up to 20000 ms, so batches can arrive late but must total exactly 10000.
    QTRY_COMPARE_WITH_TIMEOUT(f.window->ScanLog().size(), std::size_t{10000}, 20000);
    for (int i = 0; i < 10000; ++i) {
        QCOMPARE(f.window->ScanLog()[static_cast<std::size_t>(i)],
                 std::to_string(i) + ", Item not found, S");
    }
    QTextDocument* shown = f.window->reScanDisplay->document();
    // The box holds the same lines (its last block is the last line).
    QCOMPARE(shown->blockCount(), 10000);
    QCOMPARE(shown->findBlockByNumber(0).text(), QStringLiteral("0, Item not found, S"));
    QCOMPARE(shown->lastBlock().text(), QStringLiteral("9999, Item not found, S"));
}

void ScanLogOutputTest::selectionDialog() {
    // 7 is outside the indexes 0..3, so a stored choice shows up as a change and Cancel shows up
    // as none.
    int type = 7;
    const char* print[] = {"Print All Items", "Print Unique Items Only", "Print Items Not Found",
                           "Print Unique Not Found Items"};
    const char* exportCaptions[] = {"Export All Items", "Export Unique Items Only",
                                    "Export Items Not Found", "Export Unique Not Found Items"};
    for (bool bExport : {false, true}) {
        // The dialog is built with `type` and writes the chosen index into it on OK. Captions
        // depend only on the bExport flag.
        TdlgPrintItems d(nullptr, bExport, type);
        QCOMPARE(d.windowTitle(), QStringLiteral("Select"));
        QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(d.rbPrintAll->isChecked());
        QRadioButton* buttons[] = {d.rbPrintAll, d.rbPrintUnique, d.rbPrintNotFound,
                                   d.rbPrintUniqueNotFound};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(buttons[i]->text(),
                     QString::fromLatin1(bExport ? exportCaptions[i] : print[i]));
        }
        QCOMPARE(d.btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(d.btnOK->text(), QStringLiteral("OK"));
    }
    {
        TdlgPrintItems d(nullptr, false, type);
        d.rbPrintNotFound->setChecked(true);
        d.btnCancel->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(type, 7);  // Cancel stores nothing
    }
    {
        TdlgPrintItems d(nullptr, false, type);
        d.rbPrintUniqueNotFound->setChecked(true);
        d.btnOK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // OK with the fourth button checked stores 3.
        QCOMPARE(type, 3);
    }
}

void ScanLogOutputTest::exportTwiceAppends() {
    WindowFixture f;
    QVERIFY(f.Started());
    // The third entry repeats the first, so selection 2 (not found) later picks only the "3, Item
    // not found, S" line.
    f.Log({"5, A, S", "3, Item not found, S", "5, A, S", "7, Caf\xC3\xA9, S"});
    // Typed without an extension: ".txt" is added, both times.
    const QString typed = f.dir.filePath(QStringLiteral("scans"));
    const QString file = typed + QStringLiteral(".txt");

    // Both exports get the same typed name. Each must append to the same "scans.txt" rather than
    // replace it.
    f.prompts.AnswerFile(typed);
    Choose(0);
    f.window->miExport->trigger();
    f.prompts.AnswerFile(typed);
    Choose(2);
    f.window->miExport->trigger();

    QCOMPARE(f.prompts.Texts(Kind::Information),
             (QStringList{QStringLiteral("Export Complete"), QStringLiteral("Export Complete")}));
    QCOMPARE(f.prompts.Unanswered(), 0);
    // The file dialog opens in the documents folder at first, then where the last export went.
    const auto& asked = f.prompts.AskedSoFar();
    // Entries 0 and 2 are the two save dialogs. Entry 1 is the first "Export Complete" message in
    // between.
    QCOMPARE(asked[0].kind, Kind::SaveFile);
    QCOMPARE(asked[0].folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(asked[2].kind, Kind::SaveFile);
    QCOMPARE(asked[2].folder, f.dir.path());
    // Only the name with ".txt" added exists. The bare typed path is never created.
    QVERIFY(!QFile::exists(typed));
    // The first export in log order, then the second after it; UTF-8 locale: é as it is.
    QCOMPARE(FileBytes(file), std::string("5, A, S\r\n3, Item not found, S\r\n5, A, S\r\n"
                                          "7, Caf\xC3\xA9, S\r\n"
                                          "3, Item not found, S\r\n"));
}

void ScanLogOutputTest::exportSelectionsAndCancel() {
    WindowFixture f;
    QVERIFY(f.Started());

    // Empty log: no file dialog, just the message.
    Choose(0);
    // With an empty log the message comes first. The queued Choose(0) is not consumed by any
    // dialog here.
    f.window->miExport->trigger();
    QCOMPARE(f.prompts.Texts(Kind::Information),
             QStringList{QStringLiteral("There are no items to export.")});
    // ClearAsked resets the record, so later size checks count only the prompts asked after this
    // point.
    f.prompts.ClearAsked();

    f.Log({"5, A, S", "3, Item not found, S", "5, A, S"});
    // Cancel in the selection dialog, then in the file dialog: nothing asked, nothing written.
    Choose(-1);
    f.window->miExport->trigger();
    // Cancel in the selection dialog ends the export before any file dialog.
    QVERIFY(f.prompts.AskedSoFar().empty());
    // An empty file name stands for Cancel in the save dialog. Only the SaveFile prompt is
    // recorded, with no message after it.
    f.prompts.AnswerFile(QString());
    Choose(1);
    f.window->miExport->trigger();
    QCOMPARE(f.prompts.AskedSoFar().size(), std::size_t{1});
    QCOMPARE(f.prompts.AskedSoFar()[0].kind, Kind::SaveFile);

    const QString file = f.dir.filePath(QStringLiteral("unique.txt"));
    f.prompts.AnswerFile(file);
    Choose(1);
    f.window->miExport->trigger();
    // Selection 1 removes the repeated "5, A, S" and sorts: 5, 3, 5 gives "3…" then "5…", each
    // ended by "\r\n".
    QCOMPARE(FileBytes(file), std::string("3, Item not found, S\r\n5, A, S\r\n"));
    QCOMPARE(f.window->ScanLog().size(), std::size_t{3});  // export never changes the log
}

void ScanLogOutputTest::exportFailureNamesIt() {
    WindowFixture f;
    QVERIFY(f.Started());
    f.Log({"5, A, S"});
    // The folder does not exist, so opening the file fails and the error must name both the path
    // and the system's reason.
    const QString file = f.dir.filePath(QStringLiteral("no-such-folder/scans.txt"));
    f.prompts.AnswerFile(file);
    Choose(0);
    f.window->miExport->trigger();
    const QStringList errors = f.prompts.Texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(file) && errors[0].contains(QStringLiteral("No such file")),
             qPrintable(errors[0]));
    QVERIFY(f.prompts.Texts(Kind::Information).isEmpty());  // no "Export Complete"
}

void ScanLogOutputTest::printGoesToPrinterInOrder() {
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("scans.pdf"));
    QString docName = QStringLiteral("unset");
    QPrinter* used = nullptr;
    // The second argument supplies the default printer. `used` shows whether the window asked for
    // it, and the PDF output lets the printed text be read back.
    WindowFixture f(nullptr, [&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        used = printer.get();
        return printer;
    });
    QVERIFY(f.Started());
    // A 300-character code is too wide for one printed line. It tests wrapping and sorts after the
    // other lines because "9" follows "3" and "5".
    const std::string longCode(300, '9');
    f.Log({"5, A, S", "3, Item not found, S", "5, A, S"});
    f.window->Events().ScanLogged(longCode + ", Item not found, S");
    // Flushing delivers the ScanLogged line to the log before printing, so four lines are printed.
    f.window->FlushServerEvents();
    // The font is changed after logging to show printing reads the settings current at print time.
    f.window->Settings().Update([](HeldSettings& s) {
        s.FontName = "DejaVu Sans Mono";
        s.FontSize = 12;
    });

    Choose(0);
    f.window->miPrint->trigger();
    QVERIFY(used != nullptr);
    QVERIFY(f.prompts.AskedSoFar().empty());
    // The font of the held settings at the moment of printing.
    QCOMPARE(f.window->rePrintList->defaultFont().family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(f.window->rePrintList->defaultFont().pointSize(), 12);

    QProcess text;
    // "-layout" keeps each printed line on its own text line. Blank lines are dropped below.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QStringList lines;
    for (const QString& line : printed.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    // Sorted: the long line (code 999...) last, wrapped over several printed lines.
    QVERIFY2(lines.size() >= 5, qPrintable(printed));
    QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("3, Item not found, S"),
                                           QStringLiteral("5, A, S"), QStringLiteral("5, A, S")}));
    QVERIFY(lines[3].startsWith(QStringLiteral("9999")));
    // The first piece is shorter than the 300-digit code, so the line was wrapped.
    QVERIFY(lines[3].size() < 300);
    // Joining the pieces and removing spaces must give back the whole line, so no character was
    // lost at the wraps.
    QCOMPARE(lines.mid(3).join(QString()).remove(QLatin1Char(' ')),
             QString::fromStdString(longCode + ",Itemnotfound,S"));
}

void ScanLogOutputTest::printUsesAsManyPagesAsNeeded() {
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("many.pdf"));
    WindowFixture f(nullptr, [&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return printer;
    });
    QVERIFY(f.Started());
    // 200 lines logged newest code first; the print sorts them.
    QStringList expected;
    // Codes are logged from 199 down to 0. Prepending builds the expected list as "000" … "199",
    // the sorted order.
    for (int i = 199; i >= 0; --i) {
        f.window->Events().ScanLogged(QString::asprintf("%03d, B, S", i).toStdString());
        expected.prepend(QString::asprintf("%03d, B, S", i));
    }
    f.window->FlushServerEvents();
    // All 200 codes differ, so Unique Items prints every line.
    Choose(1);
    f.window->miPrint->trigger();

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString details = QString::fromUtf8(info.readAllStandardOutput());
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(details);
    // 200 lines do not fit one page, so at least two pages prove the print continues past the
    // first.
    QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() >= 2, qPrintable(details));
    // An empty document title.
    QVERIFY2(
        !QRegularExpression(QStringLiteral("Title:[ \\t]*[^ \\t\\n]")).match(details).hasMatch(),
        qPrintable(details));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split('\n')) {
        // pdftotext separates pages with form feeds. Those lines are skipped so the pages read as
        // one list.
        if (!line.trimmed().isEmpty() && line.trimmed() != QStringLiteral("\f")) {
            lines << line.trimmed();
        }
    }
    QCOMPARE(lines, expected);
}

void ScanLogOutputTest::printWithoutPrinterOrItems() {
    // This factory returns no printer, as when no default printer exists.
    WindowFixture f(nullptr, [] { return std::unique_ptr<QPrinter>(); });
    QVERIFY(f.Started());
    Choose(0);
    f.window->miPrint->trigger();
    // The empty-log message comes before any printer check.
    QCOMPARE(f.prompts.Texts(Kind::Information),
             QStringList{QStringLiteral("There are no items to print.")});

    f.Log({"5, A, S"});
    f.prompts.ClearAsked();
    Choose(-1);
    f.window->miPrint->trigger();
    QVERIFY(f.prompts.AskedSoFar().empty());

    Choose(0);
    f.window->miPrint->trigger();
    // With items but no printer, the error names the other menu entry. The log is left as it was.
    QCOMPARE(
        f.prompts.Texts(Kind::Error),
        QStringList{QStringLiteral("There is no default printer currently selected.\nFile|Print "
                                   "to PDF or Printer lets you choose a printer or a PDF file.")});
    QCOMPARE(f.window->ScanLog().size(), std::size_t{1});
}

// File, Print to PDF or Printer: the same selection, then the printer chosen in the print
// dialog; a cancelled dialog prints nothing and says nothing.
void ScanLogOutputTest::printToChosenPrinter() {
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("chosen.pdf"));
    int asked = 0;
    // The default printer is empty here. choosePrinter is the print-dialog hook, and `asked`
    // counts how often it was shown.
    WindowFixture f(
        {}, [] { return std::unique_ptr<QPrinter>(); }, {},
        [&](TfrmTellmarkMain::Setup& setup) {
            setup.choosePrinter = [&](QWidget*) {
                // The first call returns no printer, standing for a cancelled print dialog.
                if (++asked == 1)
                    return std::unique_ptr<QPrinter>();  // cancelled
                auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(pdf);
                return printer;
            };
        });
    QVERIFY(f.Started());
    f.Log({"5, A, S", "3, Item not found, S"});
    Choose(0);
    f.window->miPrintTo->trigger();
    QCOMPARE(asked, 1);
    // After the cancel, no PDF is written and no prompt is asked.
    QVERIFY(!QFile::exists(pdf));
    Choose(0);
    f.window->miPrintTo->trigger();
    QCOMPARE(asked, 2);
    QVERIFY(f.prompts.AskedSoFar().empty());

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    // The two lines print sorted, "3…" before "5…".
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).split('\n').mid(0, 2),
             (QStringList{QStringLiteral("3, Item not found, S"), QStringLiteral("5, A, S")}));
}

void ScanLogOutputTest::printerFailure() {
    // A printer that cannot start its job (here: a PDF file in a missing folder).
    QTemporaryDir out;
    WindowFixture f(nullptr, [&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        // The missing folder makes the PDF printer unable to start its job.
        printer->setOutputFileName(out.filePath(QStringLiteral("missing/scans.pdf")));
        return printer;
    });
    QVERIFY(f.Started());
    f.Log({"5, A, S"});
    Choose(0);
    f.window->miPrint->trigger();
    const QStringList errors = f.prompts.Texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    // Exactly one error is shown, and it starts with "Printing failed".
    QVERIFY2(errors[0].startsWith(QStringLiteral("Printing failed")), qPrintable(errors[0]));
}

void ScanLogOutputTest::clearDisplay() {
    WindowFixture f;
    QVERIFY(f.Started());
    // With an empty display, Clear Display neither asks nor changes anything.
    f.window->miClearDisplay->trigger();  // empty: nothing asked
    QVERIFY(f.prompts.AskedSoFar().empty());

    f.Log({"5, A, S", "3, Item not found, S"});
    // Yes to "export or print first?" keeps the log and the box untouched.
    f.prompts.Answer(PromptAnswer::Yes);
    f.window->miClearDisplay->trigger();
    QCOMPARE(f.window->ScanLog().size(), std::size_t{2});
    QCOMPARE(f.window->reScanDisplay->document()->blockCount(), 2);
    QCOMPARE(f.prompts.Texts(Kind::YesNo),
             QStringList{QStringLiteral(
                 "Do you want to export or print the items \nin display before closing the "
                 "program?")});

    // No clears both the log and the box.
    f.prompts.Answer(PromptAnswer::No);
    f.window->miClearDisplay->trigger();
    QVERIFY(f.window->ScanLog().empty());
    QVERIFY(f.window->reScanDisplay->toPlainText().isEmpty());
    // Both scripted answers were used, one per question.
    QCOMPARE(f.prompts.Unanswered(), 0);
}

// Runs each private slot of ScanLogOutputTest as a test, with initTestCase first.
QTEST_MAIN(ScanLogOutputTest)
#include "ScanLogOutput_test.moc"
