// Printing through a real printing system: a private cupsd started by the test on a folder of its
// own (a Unix socket, no system service), with two queues whose backend writes each job to a file
// and its options beside it. The viewer window prints through it in vector and in image mode;
// the jobs are read back with our engine and pdftotext. Skipped with a message without cupsd.
#include "PrintTestSupport.h"

#include "support/ProcessRunner.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace guitest;

namespace {

// A printer description with three papers and the given default, at 150 dpi; PDF goes to the
// backend as is.
QByteArray ppd(const char* defaultPaper) {
    // The paper name goes into four places: the default PageSize, PageRegion, ImageableArea and
    // PaperDimension. The three papers are given in points (A4 595×842, Letter 612×792, A5
    // 420×595), and each imageable area covers the whole sheet.
    QByteArray d(defaultPaper);
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"CALVTEST.PPD\"\n"
           "*Manufacturer: \"Calvarix\"\n*Product: \"(Test)\"\n*ModelName: \"Calvarix test printer\"\n"
           "*ShortNickName: \"Calvarix test printer\"\n*NickName: \"Calvarix test printer\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
           "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
           "*cupsFilter: \"application/pdf 0 -\"\n"
           "*OpenUI *Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
           "*DefaultResolution: 150dpi\n*Resolution 150dpi/150 DPI: \"\"\n*CloseUI: *Resolution\n"
           "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: " +
           d +
           "\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*PageSize A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: " +
           d +
           "\n*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*PageRegion A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: " +
           d +
           "\n*ImageableArea A4/A4: \"0 0 595 842\"\n*ImageableArea Letter/Letter: \"0 0 612 792\"\n"
           "*ImageableArea A5/A5: \"0 0 420 595\"\n*DefaultPaperDimension: " +
           d +
           "\n*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Letter/Letter: \"612 792\"\n"
           "*PaperDimension A5/A5: \"420 595\"\n";
}

// Writes the whole of data or reports failure. An empty permissions set leaves the file's mode as
// created, which is how the configuration files are written; only the backend script gets owner
// read, write and execute.
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = {}) {
    QFile f(path);
    // A short write counts as failure, so a full disk cannot leave half a configuration that cupsd
    // would then misread.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) return false;
    f.close();
    return permissions ? f.setPermissions(permissions) : true;
}

// A cupsd of the test's own: configuration, spool, logs and socket in a temporary folder; queues
// "calv-a4" (default paper A4) and "calv-letter" (Letter) whose backend writes job N of a queue to
// out/<queue>.pdf and its copies and options to out/<queue>.options. Stopped (and killed if it
// must be) when the object goes; the daemon also ends with the test process.
class PrivateCups {
public:
    // Stopping here also covers start() returning early after the fork, so no daemon outlives the
    // object.
    ~PrivateCups() { stop(); }

    // Empty when running, else why it could not start.
    QString start() {
        // Looks in /usr/sbin and /sbin as well as PATH, since cupsd usually sits outside an
        // ordinary user's PATH.
        const QString cupsd = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        // Each refusal below returns its reason before anything is forked, so the fixture can skip
        // with that message.
        if (cupsd.isEmpty()) return QStringLiteral("cupsd is not installed (Debian package cups-daemon)");
        if (!m_dir.isValid()) return QStringLiteral("no temporary folder");
        const QString root = m_dir.path();
        // The daemon listens only on this Unix socket inside the temporary folder. answers()
        // refuses a path too long for sockaddr_un, and then start() times out.
        socket = root + QStringLiteral("/cups.sock");
        out = root + QStringLiteral("/out");
        for (const char* sub :
             {"spool", "tmp", "cache", "state", "log", "out", "ppd", "bin/backend", "bin/daemon"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // The jobs' helpers may run as another user: they write to out/ and tmp/.
        ::chmod(QFile::encodeName(out).constData(), 01777);
        ::chmod(QFile::encodeName(root + QStringLiteral("/tmp")).constData(), 01777);
        // cupsd runs job helpers through cups-exec found under ServerBin/daemon. ServerBin is this
        // folder's bin, so the system helper is linked in there.
        const QString exec = QStringLiteral("/usr/lib/cups/daemon/cups-exec");
        if (!QFile::exists(exec)) return QStringLiteral("cups-exec is missing");
        QFile::link(exec, root + QStringLiteral("/bin/daemon/cups-exec"));
        // The root in local 8-bit encoding, used to build every path in the two configuration
        // files.
        const QByteArray r = QFile::encodeName(root);
        // cupsd.conf: listen on the socket only, no browsing or web interface, and no
        // authentication, so the test user can submit jobs without a password.
        bool ok =
            writeFile(root + QStringLiteral("/cupsd.conf"),
                      "Listen " + QFile::encodeName(socket) +
                          "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        // cups-files.conf moves every directory cupsd writes into the temporary folder. ServerBin
        // points at bin/, so backends are looked up in bin/backend. DataDir stays the system one
        // for its MIME and filter data.
        ok = ok && writeFile(root + QStringLiteral("/cups-files.conf"),
                             "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nTempDir " + r +
                                 "/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " + r +
                                 "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                                 "/log/page_log\nPrintcap " + r + "/printcap\nServerBin " + r +
                                 "/bin\nDataDir /usr/share/cups\nFileDevice No\n");
        // One entry per queue; calv-a4 is written as DefaultPrinter, so jobs with no explicit
        // queue would go there. Each DeviceURI is "calvfile:" followed by out/<queue>, which the
        // backend turns back into its output base path.
        QByteArray printers;
        for (const char* queue : {"calv-a4", "calv-letter"})
            printers += QByteArray(queue == QByteArray("calv-a4") ? "<DefaultPrinter " : "<Printer ") +
                        queue + ">\nDeviceURI calvfile:" + QFile::encodeName(out) + "/" + queue +
                        "\nState Idle\nAccepting Yes\nShared No\n" +
                        (queue == QByteArray("calv-a4") ? "</DefaultPrinter>\n" : "</Printer>\n");
        // The queue definitions are read from printers.conf at start, and each queue's PPD from
        // ppd/<queue>.ppd, so the file names must match the queue names.
        ok = ok && writeFile(root + QStringLiteral("/printers.conf"), printers);
        ok = ok && writeFile(root + QStringLiteral("/ppd/calv-a4.ppd"), ppd("A4"));
        ok = ok && writeFile(root + QStringLiteral("/ppd/calv-letter.ppd"), ppd("Letter"));
        // The backend: without arguments it names itself; with a job it writes the document
        // (argument 6, else standard input) and its copies and options (arguments 4 and 5).
        ok = ok &&
             writeFile(root + QStringLiteral("/bin/backend/calvfile"),
                       "#!/bin/sh\n"
                       "if [ $# -eq 0 ]; then echo 'file calvfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                       "out=\"${DEVICE_URI#calvfile:}\"\n"
                       "printf 'copies=%s %s\\n' \"$4\" \"$5\" > \"$out.options\"\n"
                       "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$out.part\" && "
                       "mv \"$out.part\" \"$out.pdf\"\n",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!ok) return QStringLiteral("cannot write the configuration");

        // Built before fork so the child only calls async-signal-safe functions between fork and
        // exec.
        const QByteArray program = QFile::encodeName(cupsd);
        // -f keeps cupsd in the foreground, so m_pid stays the daemon itself and waitpid/kill
        // reach it. -c and -s name the two configuration files.
        const QByteArray conf = r + "/cupsd.conf", files = r + "/cups-files.conf";
        // After fork, m_pid is the child in the parent and 0 in the child; a negative value leaves
        // m_pid negative, so stop() does nothing.
        m_pid = ::fork();
        if (m_pid < 0) return QStringLiteral("fork failed");
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test
            // The daemon's standard streams go to /dev/null; its errors are read from
            // log/error_log instead. If exec fails, the child ends with 127.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            ::execl(program.constData(), program.constData(), "-f", "-c", conf.constData(), "-s",
                    files.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up when the socket answers; a daemon that ended tells why in its log.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 50 ms for up to 10 s. A child already reaped means cupsd exited, for example
        // over a configuration error, so its log tail is returned at once.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return QStringLiteral("cupsd ended at once: ") + log();
            }
            // A successful connect is taken as "ready". From then on libcups in this process, and
            // any child started later through the CUPS_SERVER variable, talk to the private daemon
            // instead of the system one.
            if (answers()) {
                ::setenv("CUPS_SERVER", QFile::encodeName(socket).constData(), 1);
                cupsSetServer(QFile::encodeName(socket).constData());
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // On timeout the daemon is stopped before the log is read, so no half-started cupsd stays
        // behind.
        stop();
        return QStringLiteral("cupsd did not answer: ") + log();
    }

    // Sends SIGTERM and waits up to 5 s (100 polls of 50 ms), then SIGKILL and a blocking wait, so
    // the child is always reaped. Calling it again, or with no daemon, does nothing because m_pid
    // is -1.
    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // Only the last 800 bytes of error_log, enough for the failure lines in a test message. It
    // gives an empty string when the log does not exist.
    QString log() const {
        QFile f(m_dir.filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(800)) : QString();
    }

    // The job a queue received, once its backend has finished (empty after the wait).
    QString waitForJob(const char* queue) const {
        // The backend writes to <queue>.part and renames it to <queue>.pdf, so the file exists
        // only once the job is complete.
        const QString file = out + QLatin1Char('/') + QLatin1String(queue) + QStringLiteral(".pdf");
        // Up to 400 waits of 50 ms (20 s). QTest::qWait keeps the event loop running while
        // waiting.
        for (int i = 0; i < 400 && !QFile::exists(file); ++i)
            QTest::qWait(50);
        return QFile::exists(file) ? file : QString();
    }
    // The single line the backend wrote: "copies=" with its fourth argument, then the option
    // string. It is empty until a job has reached the backend.
    QString options(const char* queue) const {
        QFile f(out + QLatin1Char('/') + QLatin1String(queue) + QStringLiteral(".options"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Set by start(): the daemon's socket path and the folder where the backend leaves jobs.
    QString socket, out;

private:
    // A connect attempt is the readiness probe; the descriptor is always closed before returning.
    bool answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket);
        // sun_path must also hold the terminating zero, which the zeroed address supplies after
        // the copy.
        if (size_t(path.size()) >= sizeof(address.sun_path)) {
            ::close(fd);
            return false;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return ok;
    }

    // The whole private installation, removed when the object is destroyed; the destructor's
    // stop() runs before this member is destroyed.
    QTemporaryDir m_dir;
    // -1 means no daemon to stop; set back to -1 once the child has been reaped.
    pid_t m_pid = -1;
};

// Removes every white-space character, so text extracted from a job and from its source compare
// without layout differences.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// The characters of a text without white space, sorted: the same text whatever order a reader
// puts lines that sit side by side in.
QList<uint> letters(const std::string& text) {
    // Compares code points, not UTF-16 units, so characters outside the BMP stay one element each.
    QList<uint> out = QString::fromStdString(text).toUcs4();
    std::sort(out.begin(), out.end());
    return out;
}

// Text of one 1-based page ("-f p -l p"), written to standard output with errors dropped, then
// squeezed. The file name is single-quoted for the shell.
std::string pdftotext(const QString& file, int page) {
    const std::string p = std::to_string(page);
    return squeezed(testsupport::runProcess("pdftotext -f " + p + " -l " + p + " '" +
                                            QFile::encodeName(file).toStdString() + "' - 2>/dev/null")
                        .output);
}

// Each test gets its own private cupsd, started before the viewer window exists.
struct CupsPrint : PrintWindowFixture {
    PrivateCups cups;
    // GTEST_SKIP returns from SetUp, so a missing manual or cupsd skips the test before the window
    // is built or a document loaded.
    void SetUp() override {
        if (!QFile::exists(kPrintManual)) GTEST_SKIP() << "sample manual missing";
        const QString why = cups.start();
        if (!why.isEmpty()) GTEST_SKIP() << "no private printing system: " << why.toStdString();
        PrintWindowFixture::SetUp();
        window->pdfViewer()->loadFromFile(kPrintManual);
    }
};

} // namespace

// Pages 2 to 4, two uncollated copies, vector mode to the A4 queue. The job's paper, the options
// CUPS passed to the backend and the text of the pages are then checked.
TEST_F(CupsPrint, VectorJobReachesThePrinterWithItsOptions) {
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("calv-a4")))
        << QPrinterInfo::availablePrinterNames().join(QLatin1Char(' ')).toStdString();
    // The dialog's printer list must already show the private queues; the assertion above reports
    // the names Qt sees if it does not.
    answerPrintDialog([](viewer::PdfPrintDialog& dialog) {
        dialog.cbPrinter->setCurrentText(QStringLiteral("calv-a4"));
        dialog.rbtnPageRanges->setChecked(true);
        dialog.edPageRanges->setText(QStringLiteral("2-4"));
        // setText does not emit editingFinished, so the signal is raised by hand for the dialog to
        // take the range.
        emit dialog.edPageRanges->editingFinished();
        dialog.seCopies->setValue(2);
        dialog.cbCollate->setChecked(false);
    });
    // Returns after the job is handed to CUPS; the file appears later, hence the wait.
    window->printPages({});
    const QString job = cups.waitForJob("calv-a4");
    ASSERT_FALSE(job.isEmpty()) << cups.log().toStdString();
    pdf::PdfDocument printed;
    printed.loadFromFile(QFile::encodeName(job).toStdString());
    // Three pages: copies are not repeated in the PDF but passed as an option (copies=2 below).
    ASSERT_EQ(printed.pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // A4 in points is 595.28×841.89; 1.5 points of tolerance covers sizes rounded to whole
        // points.
        auto box = printed.page(i)->mediaBox().normalized();
        EXPECT_NEAR(box.width(), 595.28, 1.5);
        EXPECT_NEAR(box.height(), 841.89, 1.5);
    }
    const QString options = cups.options("calv-a4");
    EXPECT_TRUE(options.contains(QStringLiteral("media=A4"))) << options.toStdString();
    // The trailing space matches the backend's "copies=%s %s" format, so copies=2 cannot be
    // confused with copies=20.
    EXPECT_TRUE(options.contains(QStringLiteral("copies=2 "))) << options.toStdString();
    // The collate box turned off reaches CUPS as this multiple-document-handling value.
    EXPECT_TRUE(options.contains(QStringLiteral("separate-documents-uncollated-copies")))
        << options.toStdString();
    // Text stays text: each sheet holds its source page's text.
    if (testsupport::runProcess("command -v pdftotext >/dev/null").exitCode == 0) {
        // Pages 2 and 4 are the first and last of the range. Job page p-1 holds source page p, and
        // the source text is asserted non-empty so that two empty texts cannot pass.
        for (int page : {2, 4}) {
            EXPECT_FALSE(pdftotext(kPrintManual, page).empty());
            EXPECT_EQ(letters(pdftotext(job, page - 1)), letters(pdftotext(kPrintManual, page)))
                << "page " << page;
        }
    }
}

// Pages 1 and 3 to the Letter queue as images: the sheets take the queue's default paper, and no
// text survives.
TEST_F(CupsPrint, ImageJobGoesAsBitmapsOnThePrintersPaper) {
    answerPrintDialog([](viewer::PdfPrintDialog& dialog) {
        dialog.cbPrinter->setCurrentText(QStringLiteral("calv-letter"));
        dialog.rbtnPageRanges->setChecked(true);
        dialog.edPageRanges->setText(QStringLiteral("1,3"));
        emit dialog.edPageRanges->editingFinished();
        // The only difference from a vector job: pages are rendered to bitmaps before printing.
        dialog.cbPrintAsImage->setChecked(true);
    });
    window->printPages({});
    const QString job = cups.waitForJob("calv-letter");
    ASSERT_FALSE(job.isEmpty()) << cups.log().toStdString();
    pdf::PdfDocument printed;
    printed.loadFromFile(QFile::encodeName(job).toStdString());
    // The list "1,3" gives two pages, not the range 1 to 3.
    ASSERT_EQ(printed.pageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto box = printed.page(i)->mediaBox().normalized();
        // 612×792 points is Letter, the default in calv-letter's PPD.
        EXPECT_NEAR(box.width(), 612, 1.5);
        EXPECT_NEAR(box.height(), 792, 1.5);
    }
    if (testsupport::runProcess("command -v pdftotext >/dev/null").exitCode == 0) {
        // Only page 1 is checked; a bitmap page yields no extractable text, so the squeezed output
        // is empty.
        EXPECT_EQ(pdftotext(job, 1), "") << "bitmaps carry no text";
    }
}

TEST_F(CupsPrint, AChangeOfPrinterSelectsItsDefaultPaper) {
    // The dialog is built directly, without printing, so its layout can be read after each change.
    viewer::PdfPrintDialog dialog(window->pdfViewer()->sharedDocument(), 0, 0, {});
    dialog.cbPrinter->setCurrentText(QStringLiteral("calv-a4"));
    // The sheet is A4 in whole points, the calv-a4 default.
    EXPECT_EQ(dialog.layout().sheetSize.toSize(), QSize(595, 842));
    // A choice of paper, scale mode, scale and orientation; then another printer.
    dialog.cbPaper->setCurrentIndex(dialog.cbPaper->findText(QStringLiteral("A5"), Qt::MatchContains));
    EXPECT_EQ(dialog.layout().sheetSize.toSize(), QSize(420, 595));
    // Fixed scale at 50 % and landscape, to see which choices survive the change of printer below.
    dialog.rbtnAdjustTo->setChecked(true);
    dialog.seScaleFactor->setValue(50);
    dialog.rbtnLandscape->setChecked(true);
    // The change of printer resets paper and scale factor but keeps the scale mode and
    // orientation.
    dialog.cbPrinter->setCurrentText(QStringLiteral("calv-letter"));
    const viewer::PrintLayout l = dialog.layout();
    // The sheet size stays given portrait, 612×792, even with landscape chosen.
    EXPECT_EQ(l.sheetSize.toSize(), QSize(612, 792)) << "the new printer's default paper";
    EXPECT_EQ(l.scalePercent, 100) << "the default scale factor";
    EXPECT_FALSE(l.fitToPage) << "the scale mode stays";
    EXPECT_EQ(l.orientation, viewer::PrintLayout::Orientation::Landscape) << "the orientation stays";
    // Print to file is a device too: the common papers, A4 first chosen.
    dialog.cbPrintToFile->setChecked(true);
    // Print to file offers the common papers, with A4 chosen, whatever printer was selected
    // before.
    EXPECT_EQ(dialog.layout().sheetSize.toSize(), QSize(595, 842));
    // Legal is in the list here, though neither test queue offers it.
    EXPECT_EQ(dialog.cbPaper->findText(QStringLiteral("Legal"), Qt::MatchContains) >= 0, true);
}
