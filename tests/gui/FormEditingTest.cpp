// Filling in form fields on the page over our engine: the editor of each field kind, the keys
// that store, drop and move on, check boxes and radio buttons, read-only fields, the rotated
// view, saving the values, and the window's "只读" and form-data commands.
#include "EngineWindowSupport.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "tests/pdf/forms/FormFixture.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/PageThumbnailView.h"
#include "viewer/panes/ThumbnailsPage.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

using namespace guitest;

namespace {

struct FormFixture : EngineWindowFixture {
    viewer::PdfViewer* view = nullptr;
    QTemporaryDir dir;
    QString path;

    void SetUp() override {
        openWindow(QSize(1000, 900));
        view = viewer();
        path = dir.filePath(QStringLiteral("form.pdf"));
        std::ofstream(path.toStdString(), std::ios::binary) << formtest::formFile();
        view->loadFromFile(path);
        ASSERT_TRUE(view->isDocumentLoaded());
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));
    }

    // The widget of page 1 whose rectangle starts at (x, y) in user space.
    viewer::PdfViewer::WidgetRef widget(double x, double y) {
        const auto& widgets = view->pageWidgets(0);
        for (size_t i = 0; i < widgets.size(); ++i)
            if (widgets[i].rect.left() == x && widgets[i].rect.top() == y) return {0, int(i)};
        ADD_FAILURE() << "no widget at " << x << "," << y;
        return {};
    }
    const viewer::FormWidget& info(viewer::PdfViewer::WidgetRef ref) {
        return view->pageWidgets(ref.page)[size_t(ref.index)];
    }
    void click(viewer::PdfViewer::WidgetRef ref) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->widgetRect(ref).center().toPoint());
    }
    template <class Editor> Editor* editor() { return qobject_cast<Editor*>(view->fieldEditor()); }
    // Opens the form with one piece of its text replaced by another of the same length (so that
    // the offsets of the cross-reference table still hold).
    void openVariant(const std::string& from, const std::string& to) {
        ASSERT_EQ(from.size(), to.size());
        std::string bytes = formtest::formFile();
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
        view->loadFromFile(path);
        ASSERT_TRUE(view->isDocumentLoaded());
    }
    // The value of a field in the file as saved.
    std::string savedValue(const QString& file, const char* field) {
        pdf::PdfDocument document;
        document.loadFromFile(QFile::encodeName(file).toStdString());
        pdf::PdfForm form(document);
        return form.field(field) ? form.field(field)->valueText() : std::string("<missing>");
    }
};

} // namespace

TEST_F(FormFixture, ATextFieldIsEditedOverItsWidgetAndSaved) {
    const auto name = widget(10, 350);
    // The field's picture on the rendered page, before and after.
    auto fieldPicture = [&] {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return view->isRenderQueueIdle() && view->cache().find(0); }, 10000));
        const auto* item = view->cache().find(0);
        const QRect inPage =
            view->widgetRect(name).toAlignedRect().translated(-view->pageBounds(0).topLeft());
        return item ? item->bitmap.copy(inPage) : QImage();
    };
    const QImage before = fieldPicture();
    click(name);
    auto* line = editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Ann"));
    // The editor covers the widget less its 1-unit border (4/3 pixels at 100 %), made wider by
    // one character.
    const QRect widgetRect = view->widgetRect(name).toAlignedRect();
    EXPECT_NEAR(line->geometry().left(), widgetRect.left() + 1, 1);
    EXPECT_NEAR(line->geometry().top(), widgetRect.top() + 1, 1);
    EXPECT_NEAR(line->geometry().bottom(), widgetRect.bottom() - 1, 1);
    EXPECT_GT(line->geometry().width(), widgetRect.width() - 3);
    EXPECT_FALSE(view->document()->isModified()); // opening changes nothing

    line->selectAll();
    // Typed as an input method would: one key event carrying the text.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("用户手册"));
    QApplication::sendEvent(line, &typed);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(view->fieldEditor(), nullptr);
    EXPECT_EQ(info(name).text, QStringLiteral("用户手册"));
    EXPECT_TRUE(view->document()->isModified());
    // The page is drawn again with the field's new appearance.
    const QImage after = fieldPicture();
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_TRUE(action("acSave")->isEnabled());
    action("acSave")->trigger();
    EXPECT_EQ(savedValue(path, "name"), "用户手册");
}

TEST_F(FormFixture, TheThumbnailOfAnEditedPageIsDrawnAgain) {
    view->navigationPane()->openPage(viewer::NavigationPageKind::Thumbnails);
    auto* page = static_cast<viewer::ThumbnailsPage*>(
        view->navigationPane()->page(viewer::NavigationPageKind::Thumbnails));
    ASSERT_NE(page, nullptr);
    viewer::PageThumbnailView* thumbnails = page->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails->cache().find(0); }, 10000));
    const QImage before = thumbnails->cache().find(0)->bitmap;

    click(widget(10, 350));
    auto* line = editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("WWWWWWWW"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(info(widget(10, 350)).text, QStringLiteral("WWWWWWWW"));
    // The thumbnail shows the new value once drawn again, at its old size.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* item = thumbnails->cache().find(0);
            return item && item->bitmap != before;
        },
        10000));
    const auto* item = thumbnails->cache().find(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->bitmap.size(), before.size());
}

TEST_F(FormFixture, KeysStoreDropAndMoveOn) {
    struct Case {
        const char* name;
        QString typed;
        Qt::Key key;
        const char* stored; // the field afterwards
        bool modified;
    } cases[] = {
        {"Esc drops the text", QStringLiteral("Zoe"), Qt::Key_Escape, "Ann", false},
        {"Enter stores it", QStringLiteral("Zoe"), Qt::Key_Return, "Zoe", true},
        {"Tab stores it", QStringLiteral("Zed"), Qt::Key_Tab, "Zed", true},
        {"MaxLen 8 cuts", QStringLiteral("abcdefghijk"), Qt::Key_Return, "abcdefgh", true},
        {"an untouched editor writes nothing", QString(), Qt::Key_Return, "Ann", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->loadFromFile(path); // the file is never saved here
        const auto name = widget(10, 350);
        click(name);
        auto* line = editor<QLineEdit>();
        ASSERT_NE(line, nullptr);
        if (!c.typed.isEmpty()) {
            line->selectAll();
            QTest::keyClicks(line, c.typed);
        }
        QTest::keyClick(line, c.key);
        EXPECT_EQ(info(name).text, QString::fromUtf8(c.stored));
        EXPECT_EQ(view->document()->isModified(), c.modified);
    }
}

TEST_F(FormFixture, TabWalksTheFieldsInPageOrderOpeningTheirEditors) {
    click(widget(10, 350)); // name
    ASSERT_NE(editor<QLineEdit>(), nullptr);
    QTest::keyClick(editor<QLineEdit>(), Qt::Key_Tab);
    // The check box after it gets the focus and no editor; Tab goes on from the view.
    EXPECT_EQ(view->focusedWidget(), widget(10, 320));
    EXPECT_EQ(view->fieldEditor(), nullptr);
    for (int i = 0; i < 3; ++i) // red, blue, city
        QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->focusedWidget(), widget(10, 270));
    // Enter on a focused combo box opens its editor; Shift+Tab goes back to the radio button.
    QTest::keyClick(view, Qt::Key_Return);
    auto* combo = editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->fieldEditor(), nullptr);
    EXPECT_EQ(view->focusedWidget(), widget(30, 300));
    // A typed character opens a focused text field's editor with that character.
    view->setFocusedWidget(widget(10, 210)); // pin
    QTest::keyClicks(view, QStringLiteral("7"));
    auto* pin = editor<QLineEdit>();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->text(), QStringLiteral("7"));
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
}

TEST_F(FormFixture, CheckBoxesToggleAndRadioButtonsChoose) {
    const auto agree = widget(10, 320), red = widget(10, 300), blue = widget(30, 300);
    EXPECT_FALSE(info(agree).checked);
    click(agree);
    EXPECT_TRUE(info(agree).checked);
    EXPECT_EQ(view->fieldEditor(), nullptr);
    click(agree);
    EXPECT_FALSE(info(agree).checked);
    EXPECT_TRUE(info(red).checked);
    click(blue);
    EXPECT_TRUE(info(blue).checked);
    EXPECT_FALSE(info(red).checked);
    click(blue); // choosing the chosen button again changes nothing
    EXPECT_TRUE(info(blue).checked);
    action("acSave")->trigger();
    EXPECT_EQ(savedValue(path, "color"), "blue");
    EXPECT_EQ(savedValue(path, "agree"), "Off");
}

TEST_F(FormFixture, ReadOnlyFieldsAndTheRotatedView) {
    // The read-only "age" opens no editor and keeps its value.
    const auto age = widget(10, 240);
    click(age);
    EXPECT_EQ(view->fieldEditor(), nullptr);
    QTest::keyClicks(view, QStringLiteral("9"));
    EXPECT_EQ(info(age).text, QStringLiteral("42"));
    // Rotated: no editor for text, but the check box still toggles.
    view->rotateClockwise();
    click(widget(10, 350));
    EXPECT_EQ(view->fieldEditor(), nullptr);
    click(widget(10, 320));
    EXPECT_TRUE(info(widget(10, 320)).checked);
    EXPECT_TRUE(view->document()->isModified());
}

TEST_F(FormFixture, ComboBoxEditors) {
    // "city" offers Beijing and Shanghai and has Beijing chosen; /Ff 393216 adds /Edit to its
    // /Ff 131072 (a combo box).
    struct Case {
        const char* name;
        bool ownValues; // the field takes typed values of its own
        QString typed;  // typed into the editor (after selecting its text when it has one)
        Qt::Key key;    // then this
        std::vector<int> selected;
        bool modified;
    } cases[] = {
        {"items only: Tab keeps the choice", false, QString(), Qt::Key_Tab, {0}, false},
        {"items only: a typed letter picks the item it begins",
         false,
         QStringLiteral("S"),
         Qt::Key_Tab,
         {1},
         true},
        {"items only: a letter that begins no item keeps the choice",
         false,
         QStringLiteral("x"),
         Qt::Key_Tab,
         {0},
         false},
        {"items only: Enter stores the picked item", false, QStringLiteral("S"), Qt::Key_Return, {1}, true},
        {"own values: an item's text selects it",
         true,
         QStringLiteral("Shanghai"),
         Qt::Key_Return,
         {1},
         true},
        {"own values: a text that is no item leaves no selection",
         true,
         QStringLiteral("Nowhere"),
         Qt::Key_Return,
         {},
         true},
        {"own values: Tab keeps the choice", true, QString(), Qt::Key_Tab, {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openVariant("/Ff 131072 /T (city)", c.ownValues ? "/Ff 393216 /T (city)" : "/Ff 131072 /T (city)");
        const auto city = widget(10, 270);
        click(city);
        auto* combo = editor<QComboBox>();
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->isEditable(), c.ownValues);
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(1), QStringLiteral("Shanghai"));
        EXPECT_EQ(combo->currentText(), QStringLiteral("Beijing"));
        QWidget* target = combo->lineEdit() ? static_cast<QWidget*>(combo->lineEdit()) : combo;
        if (!c.typed.isEmpty()) {
            if (combo->lineEdit()) combo->lineEdit()->selectAll();
            QTest::keyClicks(target, c.typed);
        }
        QTest::keyClick(target, c.key);
        EXPECT_EQ(info(city).selected, c.selected);
        EXPECT_EQ(view->document()->isModified(), c.modified);
    }
}

TEST_F(FormFixture, ListBoxEditor) {
    const auto langs = widget(200, 300);
    click(langs);
    auto* list = editor<QListWidget>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list->item(0)->isSelected());
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_TRUE(list->item(2)->isSelected());
    list->clearSelection();
    list->item(0)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(info(langs).selected, std::vector<int>{0});
    action("acSave")->trigger();
    EXPECT_EQ(savedValue(path, "langs"), "en");
}

TEST_F(FormFixture, ListBoxEditorFontFollowsTheFieldsAppearance) {
    // "langs" is 60 units tall with three items. A size of its own is scaled to the view (10 pt:
    // 13 px at 100 %); an automatic size gives the 12 pt its picture on the page is drawn with,
    // so every row shows.
    struct Case {
        const char* name;
        const char* appearance;
        int pixels;
    } cases[] = {
        {"own size", "/DA (/Helv 10 Tf 0 g)", 13},
        {"automatic size", "/DA (/Helv  0 Tf 0 g)", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openVariant("/DA (/Helv 10 Tf 0 g)", c.appearance);
        click(widget(200, 300));
        auto* list = editor<QListWidget>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->font().pixelSize(), c.pixels);
        for (int i = 0; i < list->count(); ++i)
            EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(i)))) << i;
        QTest::keyClick(list, Qt::Key_Escape);
    }
}

TEST_F(FormFixture, MultiLineFieldsTakeEnterAsANewLine) {
    const auto notes = widget(200, 240 - 40);
    click(notes);
    auto* memo = editor<QPlainTextEdit>();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("one\ntwo"));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("three"));
    ASSERT_NE(view->fieldEditor(), nullptr);
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(info(notes).text, QStringLiteral("one\r\ntwo\r\nthree"));
}

TEST_F(FormFixture, ReadOnlySwitchAndFormDataCommands) {
    QAction* readOnly = action("acAllowEdit");
    EXPECT_TRUE(readOnly->isEnabled());
    EXPECT_FALSE(readOnly->isChecked()); // editing is on after creation
    readOnly->trigger();
    EXPECT_TRUE(readOnly->isChecked());
    click(widget(10, 320));
    EXPECT_FALSE(view->document()->isModified()); // a click on a field does nothing now
    readOnly->trigger();
    EXPECT_FALSE(readOnly->isChecked());

    for (const char* name : {"acFormDataExport", "acFormDataImport", "acFormDataReset"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    const QString data = dir.filePath(QStringLiteral("values"));
    desktop.nextSaveFile = data;
    action("acFormDataExport")->trigger();
    QFile exported(data + QStringLiteral(".fdf"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().startsWith("%FDF-"));

    // Reset gives "name" its default; import brings the exported value back.
    action("acFormDataReset")->trigger();
    EXPECT_EQ(info(widget(10, 350)).text, QStringLiteral("Bob"));
    EXPECT_TRUE(view->document()->isModified());
    desktop.nextOpenFile = exported.fileName();
    action("acFormDataImport")->trigger();
    EXPECT_EQ(info(widget(10, 350)).text, QStringLiteral("Ann"));

    // A file that is no form data changes nothing and says so.
    const QString junk = dir.filePath(QStringLiteral("junk.xml"));
    QFile bad(junk);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<?xml version=\"1.0\"?><fields><name>");
    bad.close();
    desktop.nextOpenFile = junk;
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    action("acFormDataImport")->trigger();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0],
              QStringLiteral("An error occurred while reading the form data from the specified stream."));
    EXPECT_EQ(info(widget(10, 350)).text, QStringLiteral("Ann"));

    // Closed: "只读" is not pressed, the form-data commands are off.
    view->clear();
    window->updateControls();
    EXPECT_FALSE(readOnly->isChecked());
    EXPECT_FALSE(action("acFormDataExport")->isEnabled());
}

TEST_F(FormFixture, FormDataExportWritesTheChosenType) {
    // What the file starts with in each format.
    const QByteArray fdf = "%FDF-", xfdf = "<xfdf", xml = "<fields", txt = "name\t";
    struct Case {
        const char* name;
        const char* typed; // the name given in the save dialog
        int filter;        // the filter chosen: FDF, XFD, XML, TXT
        const char* written;
        QByteArray content;
    } cases[] = {
        {"no extension, FDF", "a", 0, "a.fdf", fdf},
        {"no extension, XFD", "b", 1, "b.xfd", xfdf},
        {"no extension, XML", "c", 2, "c.xml", xml},
        {"no extension, TXT", "d", 3, "d.txt", txt},
        {"a name with another format's extension keeps it and its format", "e.xml", 1, "e.xml", xml},
        {"an XFDF name", "f.xfdf", 0, "f.xfdf", xfdf},
        {"an extension that is no format gets the chosen one", "g.v2", 1, "g.v2.xfd", xfdf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.nextSaveFile = dir.filePath(QString::fromUtf8(c.typed));
        desktop.nextSaveFilter = c.filter;
        action("acFormDataExport")->trigger();
        EXPECT_EQ(desktop.offeredFilters,
                  QStringList({QStringLiteral("FDF Files (*.fdf)"), QStringLiteral("XFD Files (*.xfd)"),
                               QStringLiteral("XML Files (*.xml)"), QStringLiteral("TXT Files (*.txt)")}));
        QFile written(dir.filePath(QString::fromUtf8(c.written)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.written;
        QByteArray bytes = written.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3); // a byte order mark
        if (bytes.startsWith("<?xml")) bytes.remove(0, bytes.indexOf('\n') + 1);
        EXPECT_TRUE(bytes.startsWith(c.content)) << bytes.left(40).toStdString();
    }
}

using FormDataCommands = EngineWindowFixture;

TEST_F(FormDataCommands, DocumentsWithoutFieldsOrWithSignaturesOnlyHaveThemDisabled) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string fields;
    } cases[] = {
        {"no form", ""},
        {"signature only", "/AcroForm << /Fields [5 0 R] >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdftest::PdfTestFileBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R " + c.fields + " >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
        b.object(3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>");
        b.object(5, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 50 20] /P 3 0 R >>");
        b.xrefTable("/Root 1 0 R");
        const QString file = dir.filePath(QStringLiteral("plain.pdf"));
        std::ofstream(file.toStdString(), std::ios::binary) << b.data();
        viewer()->loadFromFile(file);
        ASSERT_TRUE(viewer()->isDocumentLoaded());
        for (const char* name : {"acFormDataExport", "acFormDataImport", "acFormDataReset"})
            EXPECT_FALSE(action(name)->isEnabled()) << name;
        EXPECT_TRUE(viewer()->pageWidgets(0).empty()); // a signature takes no focus
    }
}

TEST(SaveFileTypeDialog, TheChosenTypeGivesTheSuffixBeforeTheOverwriteQuestion) {
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("values.xfd")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString question;
    int step = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && step == 0) {
            step = 1;
            // The user picks the second type in the list, then types a name without extension.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(types, nullptr);
            ASSERT_NE(name, nullptr);
            QTest::keyClick(types, Qt::Key_Down);
            name->setText(QStringLiteral("values"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
            step = 2;
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    driver.start(10);
    viewer::SystemDesktopServices desktop;
    int chosen = 0;
    const QString path = desktop.chooseSaveFileOfType(nullptr, QStringLiteral("导出"), dir.path(),
                                                      app::ViewerWindow::formDataFilters(), chosen);
    EXPECT_EQ(step, 2) << "no overwrite question was asked";
    EXPECT_TRUE(question.contains(QStringLiteral("values.xfd"))) << question.toStdString();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("values.xfd"));
    EXPECT_EQ(chosen, 1);
}
