// The viewer's page geometry (sizes, where user-space points land) is the one the engine draws its
// pictures with: for each page box, /Rotate, /UserUnit, view rotation and resolution, the corners
// of the shown box land on the corners drawn in the picture.
#include "viewer/base/DocumentSource.h"
#include "viewer/engine/EngineDocumentSource.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A one-page document: media box 300 x 200, a red 10-unit square inside the lower-left corner of
// the shown box and a blue one inside its upper-right corner.
std::string onePage(const std::string& pageEntries, double x0, double y0, double x1, double y1) {
    auto num = [](double v) { return std::to_string(int(v)); };
    const std::string content = "1 0 0 rg " + num(x0) + " " + num(y0) + " 10 10 re f 0 0 1 rg " +
                                num(x1 - 10) + " " + num(y1 - 10) + " 10 10 re f";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] " + pageEntries + " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(PageGeometry, ViewerSizesAndCornersMatchTheEnginePicture) {
    struct Case {
        const char* pageEntries;
        double x0, y0, x1, y1; // the box the page shows
        int viewRotation;      // counter-clockwise, as the view keeps it
        double dpi;
        int width, height; // the picture's size in pixels
    } cases[] = {
        {"/CropBox [50 20 250 180]", 50, 20, 250, 180, 0, 72, 200, 160},
        {"/CropBox [50 20 250 180] /Rotate 90", 50, 20, 250, 180, 0, 96, 213, 267},
        {"/CropBox [50 20 250 180] /Rotate 180", 50, 20, 250, 180, 90, 144, 320, 400},
        {"/CropBox [50 20 250 180] /Rotate 270", 50, 20, 250, 180, 270, 72, 200, 160},
        {"/Rotate 90", 0, 0, 300, 200, 90, 100, 417, 278},
        {"/CropBox [50 20 250 180] /Rotate -90", 50, 20, 250, 180, 0, 150, 333, 417},
        {"/CropBox [250 180 50 20] /Rotate 450", 50, 20, 250, 180, 180, 72, 160, 200},
        {"/CropBox [50 20 250 180] /UserUnit 2", 50, 20, 250, 180, 0, 72, 400, 320},
        {"/CropBox [10 10 10 10]", 0, 0, 300, 200, 0, 72, 300, 200},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const auto& c : cases) {
        const std::string label = std::string(c.pageEntries) + ", view " + std::to_string(c.viewRotation) +
                                  ", " + std::to_string(int(c.dpi)) + " dpi";
        const QString path = dir.filePath(QStringLiteral("page%1.pdf").arg(++n));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const std::string pdf = onePage(c.pageEntries, c.x0, c.y0, c.x1, c.y1);
            file.write(pdf.data(), qint64(pdf.size()));
        }
        auto source = viewer::createEngineDocumentSource();
        source->load(path, {});
        const viewer::PageGeometry geometry = source->pageGeometry(0, c.viewRotation, c.dpi / 72);
        viewer::RenderRequest request;
        request.dpi = c.dpi;
        request.rotation = (360 - c.viewRotation) % 360;
        const QImage picture = source->renderPage(request);
        ASSERT_FALSE(picture.isNull()) << label;
        EXPECT_EQ(picture.width(), c.width) << label;
        EXPECT_EQ(picture.height(), c.height) << label;
        EXPECT_NEAR(geometry.size().width(), c.width, 0.5) << label;
        EXPECT_NEAR(geometry.size().height(), c.height, 0.5) << label;
        const QPointF red = geometry.toView(QPointF(c.x0 + 5, c.y0 + 5));
        const QPointF blue = geometry.toView(QPointF(c.x1 - 5, c.y1 - 5));
        ASSERT_TRUE(picture.rect().contains(red.toPoint())) << label;
        ASSERT_TRUE(picture.rect().contains(blue.toPoint())) << label;
        EXPECT_EQ(picture.pixelColor(red.toPoint()), QColor(Qt::red)) << label;
        EXPECT_EQ(picture.pixelColor(blue.toPoint()), QColor(Qt::blue)) << label;
        // The page size the view lays out (one pixel per unit at 72 dpi, /Rotate applied).
        const QSizeF size = source->pageSize(0);
        EXPECT_NEAR(size.width() * c.dpi / 72, (c.viewRotation % 180 == 0 ? c.width : c.height), 0.5)
            << label;
    }
}

} // namespace
