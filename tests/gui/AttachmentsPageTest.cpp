// The attachments page: sorted by name, hints as plain text, opening into the document's
// temporary folder under a name that cannot leave it, saving, handlers that take over, and
// errors that reach the window instead of the event loop.
#include "NavigationTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ViewerWindow.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/AttachmentsPage.h"
#include "viewer/panes/NavigationPane.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::NavigationPageKind;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never matches expected
// non-empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh viewer fed by the fake document and navigation states. Its desktop
// services are the recording fake, read back through openedUrls, nextSaveFile and lastSavePreset.
struct AttachmentsFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    std::shared_ptr<FakeNavigationState> navigation = std::make_shared<FakeNavigationState>();
    RecordingDesktop desktop;
    std::unique_ptr<viewer::PdfViewer> view;

    // The viewer is shown and the navigation pane switched on before any test loads a document.
    void SetUp() override {
        view = std::make_unique<viewer::PdfViewer>();
        view->setDocumentSourceFactory(navigationFactory(state, navigation));
        view->setDesktopServices(&desktop);
        view->resize(1000, 700);
        view->show();
        viewer::NavigationPaneOptions options = view->optionsNavigationPane();
        options.visible = true;
        view->setOptionsNavigationPane(options);
    }
    // Attachment i gets the data "data of " plus its name, keyed by its index in the given order,
    // not by its sorted row. The Attachments page is then selected.
    void load(const QStringList& names) {
        navigation->attachments.clear();
        for (int i = 0; i < names.size(); ++i) {
            navigation->attachments.push_back(attachmentEntry(names[i]));
            navigation->data[i] = "data of " + names[i].toUtf8();
        }
        view->loadFromFile(QStringLiteral("doc.pdf"));
        view->navigationPane()->pageButtonClick(NavigationPageKind::Attachments);
    }
    viewer::AttachmentsPage* page() { return view->navigationPane()->attachments(); }
    QListWidget* list() { return page()->list(); }
    // Linear search by displayed text; returns -1 when no row shows the name.
    int rowOf(const QString& name) {
        for (int row = 0; row < list()->count(); ++row)
            if (list()->item(row)->text() == name) return row;
        return -1;
    }
    // openAttachment acts on the current row, so the row is selected first.
    void openRow(int row) {
        list()->setCurrentRow(row);
        page()->openAttachment();
    }
    // Gives the local file of the last URL handed to the desktop, or an empty string when nothing
    // was opened.
    QString lastOpenedFile() {
        return desktop.openedUrls.empty() ? QString() : desktop.openedUrls.back().toLocalFile();
    }
};

} // namespace

// Ordinal order puts capitals before lower case and é after all ASCII letters. a.txt was given
// fourth, at index 3, so opening its row must request data 3 and no other.
TEST_F(AttachmentsFixture, ListIsSortedByNameOrdinallyAndRowsKeepTheirAttachment) {
    load({QStringLiteral("b.txt"), QStringLiteral("B.txt"), QStringLiteral("é.txt"), QStringLiteral("a.txt"),
          QStringLiteral("A.txt")});
    QStringList shown;
    for (int row = 0; row < list()->count(); ++row)
        shown << list()->item(row)->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("a.txt"),
                                  QStringLiteral("b.txt"), QStringLiteral("é.txt")}));
    EXPECT_FALSE(list()->item(0)->icon().isNull());
    openRow(rowOf(QStringLiteral("a.txt")));
    EXPECT_EQ(navigation->dataRequests, std::vector<int>{3});
    EXPECT_EQ(readFile(lastOpenedFile()), QByteArray("data of a.txt"));
}

TEST_F(AttachmentsFixture, OpeningWritesIntoTheDocumentFolderUnderTheLastNameOnly) {
    // Matches a name the page invents: 8 letters or digits, a dot, and 3 more.
    const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{8}\\.[A-Za-z0-9]{3}$"));
    struct Case {
        QString name;
        QString expected; // empty: a random 8.3 name
    };
    // Each name is cut to what follows its last slash, backslash or drive colon, and a control
    // character becomes an underscore. Names with nothing usable left, such as empty, .. or a
    // trailing slash, get an invented name.
    const Case cases[] = {
        {QStringLiteral("..\\..\\x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral("../../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("dir/sub\\report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("C:evil.txt"), QStringLiteral("evil.txt")},
        {QStringLiteral("a\x01"
                        "b.txt"),
         QStringLiteral("a_b.txt")},
        {QStringLiteral(""), QString()},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("folder/"), QString()},
    };
    QStringList names;
    for (const Case& c : cases)
        names << c.name;
    load(names);
    for (const Case& c : cases) {
        // Each open must hand exactly one more URL to the desktop, and the file must sit directly
        // in the attachment folder with the attachment's data.
        const size_t before = desktop.openedUrls.size();
        openRow(rowOf(c.name));
        ASSERT_EQ(desktop.openedUrls.size(), before + 1) << c.name.toStdString();
        const QFileInfo opened(lastOpenedFile());
        EXPECT_EQ(opened.absolutePath(), QDir(view->attachmentFolder()).absolutePath())
            << c.name.toStdString();
        if (c.expected.isEmpty())
            EXPECT_TRUE(random.match(opened.fileName()).hasMatch()) << opened.fileName().toStdString();
        else
            EXPECT_EQ(opened.fileName(), c.expected);
        EXPECT_EQ(readFile(opened.filePath()), "data of " + c.name.toUtf8()) << c.name.toStdString();
    }
    // Opening again replaces the earlier file; the folder goes with the document.
    navigation->data[0] = "newer";
    openRow(rowOf(cases[0].name));
    EXPECT_EQ(readFile(lastOpenedFile()), QByteArray("newer"));
    const QString folder = view->attachmentFolder();
    // clear deletes the folder and resets attachmentFolder to empty.
    view->clear();
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(view->attachmentFolder().isEmpty());
}

// When both signals set handled, the page writes no file, creates no folder and shows no save
// dialog, yet the open handler still receives the data.
TEST_F(AttachmentsFixture, AHandlerThatTakesTheOpenOrSaveLeavesNothingWritten) {
    load({QStringLiteral("a.txt")});
    QString offered;
    QObject::connect(view.get(), &viewer::PdfViewer::attachmentOpen,
                     [&](const viewer::AttachmentInfo& info, bool* handled) {
                         offered = QString::fromUtf8(info.data);
                         *handled = true;
                     });
    QObject::connect(view.get(), &viewer::PdfViewer::attachmentSave,
                     [&](const viewer::AttachmentInfo&, bool* handled) { *handled = true; });
    // A save target is armed, so a dialog, had one been shown, would have produced a file the test
    // could find.
    desktop.nextSaveFile = QDir::temp().filePath(QStringLiteral("never-written.txt"));
    openRow(0);
    page()->saveAttachment();
    EXPECT_EQ(offered, QStringLiteral("data of a.txt"));
    EXPECT_TRUE(desktop.openedUrls.empty());
    EXPECT_TRUE(view->attachmentFolder().isEmpty());
    EXPECT_TRUE(desktop.lastSavePreset.isEmpty());
    EXPECT_FALSE(QFile::exists(desktop.nextSaveFile));
}

TEST_F(AttachmentsFixture, EnterSpaceDoubleClickAndPopupOpen) {
    load({QStringLiteral("a.txt")});
    list()->setCurrentRow(0);
    list()->setFocus();
    // Return and Space each open the current row once, taking the count to 1 and then 2.
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(desktop.openedUrls.size(), 1u);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(desktop.openedUrls.size(), 2u);
    {
        // Sent directly: Qt Test's helpers space their events too far apart for a double click.
        const QPointF at = list()->visualItemRect(list()->item(0)).center();
        const QPointF global = list()->viewport()->mapToGlobal(at);
        const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (QEvent::Type type : sequence) {
            // Buttons holds the left button for the press and the double click and nothing for the
            // releases, as a real mouse reports them.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list()->viewport(), &event);
        }
    }
    // The whole sequence opens exactly once, taking the count from 2 to 3.
    EXPECT_EQ(desktop.openedUrls.size(), 3u);
    QMenu menu;
    page()->fillPopupMenu(menu);
    // The popup has exactly two actions, open first and save second, each with a fixed Chinese
    // label. Triggering the first opens a fourth time.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("打开文件"));
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("将嵌入文件保存到磁盘..."));
    menu.actions()[0]->trigger();
    EXPECT_EQ(desktop.openedUrls.size(), 4u);
}

TEST_F(AttachmentsFixture, SavingAsksForAFileWithTheSafeNameAndWritesIt) {
    // The stored name contains backslashes and .., yet the save dialog must be preset with its
    // last component only.
    load({QStringLiteral("..\\secret\\report.pdf")});
    QTemporaryDir target;
    // The folders on the chosen path do not exist yet, so the file can only be read back if saving
    // creates them.
    desktop.nextSaveFile = target.filePath(QStringLiteral("new/folder/copy.pdf"));
    list()->setCurrentRow(0);
    page()->saveAttachment();
    EXPECT_EQ(desktop.lastSavePreset, QStringLiteral("report.pdf"));
    EXPECT_EQ(readFile(desktop.nextSaveFile), QByteArray("data of ..\\secret\\report.pdf"));
    // Cancelling the dialog writes nothing.
    desktop.nextSaveFile.clear();
    page()->saveAttachment();
    // After the cancelled save, the target folder holds only the new folder from the first save.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"new"});
}

TEST_F(AttachmentsFixture, UnreadableDataIsReportedNotThrown) {
    load({QStringLiteral("a.txt")});
    // From here on, every data read fails with this message.
    navigation->dataError = "流数据已损坏.";
    QSignalSpy errors(view.get(), &viewer::PdfViewer::errorOccurred);
    openRow(0);
    page()->saveAttachment();
    // Open and save each report the error once through errorOccurred, and nothing reaches the
    // desktop.
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("流数据已损坏."));
    EXPECT_TRUE(desktop.openedUrls.empty());
}

TEST_F(AttachmentsFixture, HintListsTheNonEmptyPropertiesAsPlainText) {
    // The first entry has every property and the second only a name, so the second hint is a
    // single line.
    navigation->attachments = {
        attachmentEntry(QStringLiteral("<b>x</b>.txt"), QStringLiteral("a & b"), 1536,
                        QDateTime(QDate(2024, 3, 5), QTime(14, 30))),
        attachmentEntry(QStringLiteral("plain.txt")),
    };
    view->loadFromFile(QStringLiteral("doc.pdf"));
    // Dates follow the program's Chinese locale, not the system's.
    EXPECT_EQ(page()->hintText(0),
              QStringLiteral("名称: <b>x</b>.txt\n说明:a & b\n修改: 2024/3/5 14:30\n大小: 1.5 KB"));
    EXPECT_EQ(page()->hintText(1), QStringLiteral("名称: plain.txt"));
    // What the tool tip shows is that text, not markup taken from the document.
    QTextDocument shown;
    // Rendering the tool tip as HTML and reading back its plain text must give the hint unchanged.
    // The markup-like name is therefore escaped, not interpreted.
    shown.setHtml(list()->item(0)->toolTip());
    EXPECT_EQ(shown.toPlainText(), page()->hintText(0));
}

// Uses the real window and its message boxes with the fake desktop and about window. The
// navigation pane is expected to start visible by default.
TEST(AttachmentsInTheWindow, OpenedOnlyAfterYesAndThePaneIsSwitchedOn) {
    auto state = std::make_shared<FakeDocumentState>();
    auto navigation = std::make_shared<FakeNavigationState>();
    navigation->attachments = {attachmentEntry(QStringLiteral("tool.exe"))};
    navigation->data[0] = "MZ";
    RecordingDesktop desktop;
    app::AboutWindow about;
    app::ViewerWindow window(&desktop, &about);
    viewer::PdfViewer* view = window.pdfViewer();
    view->setDocumentSourceFactory(navigationFactory(state, navigation));
    EXPECT_TRUE(view->optionsNavigationPane().visible);
    view->loadFromFile(QStringLiteral("doc.pdf"));
    EXPECT_TRUE(view->navigationPane()->isPaneShown());
    view->navigationPane()->attachments()->list()->setCurrentRow(0);
    {
        // Answering No asks once, with the file name in quotes, and opens nothing.
        MessageBoxAnswerer no(QMessageBox::No);
        view->navigationPane()->attachments()->openAttachment();
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_TRUE(no.texts[0].contains(QStringLiteral("'tool.exe'")));
    }
    EXPECT_TRUE(desktop.openedUrls.empty());
    {
        // Answering Yes opens the file under its own name.
        MessageBoxAnswerer yes(QMessageBox::Yes);
        view->navigationPane()->attachments()->openAttachment();
    }
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    EXPECT_EQ(QFileInfo(desktop.openedUrls[0].toLocalFile()).fileName(), QStringLiteral("tool.exe"));
    // An unreadable attachment ends in the window's error box.
    navigation->dataError = "坏数据";
    MessageBoxAnswerer ok(QMessageBox::Ok);
    view->navigationPane()->attachments()->openAttachment();
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], QStringLiteral("坏数据"));
}
