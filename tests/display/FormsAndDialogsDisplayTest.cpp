// Form fields and the program's own files on a real display: a combo box that takes no values of
// its own picks the item a typed letter begins and Tab keeps the choice; the placeholder picture
// is found beside the program whatever the working folder.
#include "display/RealDisplay.h"
#include "pdf/base/PdfTestFileBuilder.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace displaytest {
namespace {

// One page with one combo box (Beijing, Shanghai) on a green background, nothing chosen.
std::string comboForm() {
    pdftest::PdfTestFileBuilder b;
    b.object(1,
             "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DR << /Font << /Helv 5 0 R >> >> "
             "/DA (/Helv 0 Tf 0 g) >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [4 0 R] >>");
    b.object(4, "<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Ch /Ff 131072 /T (city) "
                "/Opt [(Beijing) (Shanghai)] /Rect [40 200 240 230] /DA (/Helv 14 Tf 0 g) "
                "/MK << /BG [0 1 0] >> /AP << /N 6 0 R >> >>");
    b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.stream(6, "0 1 0 rg 0 0 200 30 re f", "/Type /XObject /Subtype /Form /BBox [0 0 200 30]");
    b.xrefTable("/Root 1 0 R /Size 7");
    return b.data();
}

bool isFieldGreen(QRgb p) {
    return qGreen(p) > 200 && qRed(p) < 90 && qBlue(p) < 90;
}

// The green field on a shot of the window.
QRect fieldBox(const QImage& shot) {
    QRect box;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (isFieldGreen(shot.pixel(x, y))) box |= QRect(x, y, 2, 2);
    return box;
}

// How far to the right the field's text reaches (its last dark column); -1 without text.
int textEnd(const QImage& shot, const QRect& box) {
    int end = -1;
    for (int y = box.top() + 3; y < box.bottom() - 3; ++y)
        for (int x = box.left() + 3; x < box.right() - 3; ++x)
            if (isDark(shot.pixel(x, y))) end = std::max(end, x);
    return end;
}

class FormsAndDialogsDisplay : public RealDisplayTest {
protected:
    QRect m_box;
    int m_clicks = 0;
    void openCombo() {
        const std::string file = tempDir() + "/combo.pdf";
        std::ofstream(file, std::ios::binary) << comboForm();
        startProgram({file}, 900, 700);
        if (HasFatalFailure()) return;
        m_box = fieldBox(windowShot());
        ASSERT_GT(m_box.width(), 100) << "the field is not on the screen; see " << tempDir();
        ASSERT_EQ(textEnd(windowShot(), m_box), -1) << "the field shows a value before any is chosen";
    }
    // Clicks the combo box, types `typed` and presses Tab; how far the field's text reaches then.
    int typeIntoCombo(const char* typed) {
        // Each click somewhere else in the field: a pointer asked to move where it already is
        // keeps xdotool waiting.
        click(m_box.center().x() - 20 + 10 * m_clicks++, m_box.center().y());
        typeText(typed);
        key("Tab");
        // The editor closes and the page is drawn again with the field's value. (A blinking
        // caret may keep the window from ever being still: then the last shot counts.)
        waitForStillWindow(3000);
        const QImage after = windowShot();
        after.save(QString::fromStdString(tempDir() + "/after-" + typed + ".png"));
        return textEnd(after, m_box);
    }
};

TEST_F(FormsAndDialogsDisplay, ALetterThatBeginsAnItemOfAComboBoxPicksItAndTabStoresIt) {
    openCombo();
    if (HasFatalFailure()) return;
    EXPECT_GT(typeIntoCombo("S"), m_box.left() + 20) << "Shanghai is not shown; see " << tempDir();
}

TEST_F(FormsAndDialogsDisplay, ALetterThatBeginsNoItemKeepsTheChosenItemThroughTab) {
    openCombo();
    if (HasFatalFailure()) return;
    const int shanghai = typeIntoCombo("S");
    ASSERT_GT(shanghai, m_box.left() + 20) << "Shanghai is not shown; see " << tempDir();
    EXPECT_EQ(typeIntoCombo("x"), shanghai) << "the choice was lost; see " << tempDir();
}

TEST_F(FormsAndDialogsDisplay, ThePlaceholderPictureIsFoundBesideTheProgramFromAnyFolder) {
    // The tests run in another folder than the program's; the program says nothing of a missing
    // picture.
    startProgram({sourcePath("samples/manual/CalvarixV2025-用户手册.pdf")}, 900, 700);
    if (HasFatalFailure()) return;
    QFile log(QString::fromStdString(tempDir() + "/program.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray said = log.readAll();
    EXPECT_FALSE(said.contains("backimg")) << said.toStdString();
}

} // namespace
} // namespace displaytest
