/*
 * Checks shading rasterisation pixel by pixel. Each shading type is built from dictionary text or
 * stream data in a FakeDocument, drawn by PdfShading::rasterize into a Raster buffer under a
 * chosen matrix and device origin, and sampled at pixel centres whose expected colours are worked
 * out in the comments. Further tests cover Extend, Domain, Background and BBox, refusal of
 * malformed shadings, empty or bounded output for hostile numbers, the mesh size limit, and what a
 * shading pattern reads from its dictionary.
 */
#include "GraphicsTestSupport.h"

#include "pdf/graphics/shading/PdfMeshShading.h"
#include "pdf/graphics/shading/PdfShading.h"
#include "pdf/graphics/shading/PdfShadingPattern.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pdf;
using pdf::testing::FakeDocument;

namespace {

// A rendered buffer of device pixels starting at (originX, originY).
struct Raster {
    // originX and originY are the device coordinates of buffer pixel 0, so a raster can cover
    // negative device positions.
    int width, height, originX, originY;
    std::vector<uint32_t> pixels;

    // Every pixel starts as 0xDEADBEEF: the tests expect 0 for unpainted pixels and opaque alpha
    // for painted ones, so a pixel rasterize never writes fails either check. forSh picks the sh
    // operator case; the Background test shows that only forSh = false paints the background.
    Raster(const PdfShading& s, int w, int h, const PdfMatrix& m, bool forSh = true, int ox = 0, int oy = 0)
        : width(w), height(h), originX(ox), originY(oy), pixels(size_t(w * h), 0xDEADBEEF) {
        // The stride is w * 4 bytes because each pixel is one uint32_t.
        s.rasterize(pixels.data(), w, h, w * 4, m, ox, oy, forSh);
    }
    // Takes device coordinates: with originX = -10, x = -5 reads buffer column 5.
    uint32_t at(int x, int y) const { return pixels[size_t((y - originY) * width + (x - originX))]; }
};

// Shift 24 reads alpha, 16 red, 8 green and 0 blue.
int channel(uint32_t px, int shift) {
    return int((px >> shift) & 0xFF);
}

// A painted pixel must be opaque first, then each channel lies within tol. The do-while wrapper
// lets the macro stand as the single statement of an if or else, as in the extend checks.
#define EXPECT_PIXEL_NEAR(px, r, g, b, tol)                                                                  \
    do {                                                                                                     \
        uint32_t p_ = (px);                                                                                  \
        EXPECT_EQ(channel(p_, 24), 255) << "not painted";                                                    \
        EXPECT_NEAR(channel(p_, 16), (r), (tol));                                                            \
        EXPECT_NEAR(channel(p_, 8), (g), (tol));                                                             \
        EXPECT_NEAR(channel(p_, 0), (b), (tol));                                                             \
    } while (0)

// A type 2 function with N 1 is linear: t maps to (1 - t, 0, t), so t = 0.05 gives red 242 and
// blue 13.
const char* kRedToBlue = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// The fake document is passed along so that create can resolve references such as 3 0 R.
Ref<PdfShading> shadingFrom(FakeDocument& doc, const std::string& text) {
    return PdfShading::create(doc.parse(text), &doc);
}

TEST(AxialShading, PaintsAlongTheAxisAndExtendsOnlyWhereAsked) {
    FakeDocument doc;
    struct Case {
        const char* extend;
        bool startPainted, endPainted;
    } cases[] = {{"[false false]", false, false},
                 {"[true false]", true, false},
                 {"[false true]", false, true},
                 {"[true true]", true, true}};
    for (const auto& c : cases) {
        auto s = shadingFrom(
            doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Extend ") +
                     c.extend + " " + kRedToBlue + " >>");
        ASSERT_TRUE(s);
        // The raster covers device x from -10 to 19, so x = -5 lies before the axis start at 0 and
        // x = 15 past its end at 10.
        Raster r(*s, 30, 2, PdfMatrix::identity(), true, -10, 0);
        // Inside the gradient band: s = 0.05 and 0.95 at the centres of pixels 0 and 9.
        EXPECT_PIXEL_NEAR(r.at(0, 0), 242, 0, 13, 2);
        EXPECT_PIXEL_NEAR(r.at(9, 1), 13, 0, 242, 2);
        // An extended side takes the end colour exactly, hence tolerance 0; an unextended side
        // leaves the pixel at 0.
        if (c.startPainted)
            EXPECT_PIXEL_NEAR(r.at(-5, 0), 255, 0, 0, 0);
        else
            EXPECT_EQ(r.at(-5, 0), 0u) << c.extend;
        if (c.endPainted)
            EXPECT_PIXEL_NEAR(r.at(15, 0), 0, 0, 255, 0);
        else
            EXPECT_EQ(r.at(15, 0), 0u) << c.extend;
    }
}

TEST(AxialShading, DomainAndMatrixMapTheRamp) {
    FakeDocument doc;
    // Domain [0.5 1]: the axis starts half-way along the function; the matrix scales x by 2.
    auto s = shadingFrom(
        doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Domain [0.5 1] ") +
                 kRedToBlue + " >>");
    ASSERT_TRUE(s);
    // With the x scale of 2 the axis runs over device x 0 to 20, so s = (x + 0.5) / 20 and t = 0.5
    // + 0.5 s.
    Raster r(*s, 20, 1, PdfMatrix::scaling(2, 1));
    EXPECT_PIXEL_NEAR(r.at(0, 0), 124, 0, 131, 2); // s = 0.025, t = 0.5125
    EXPECT_PIXEL_NEAR(r.at(10, 0), 61, 0, 194, 2); // s = 0.525, t = 0.7625
    EXPECT_PIXEL_NEAR(r.at(19, 0), 3, 0, 252, 2);  // s = 0.975, t = 0.9875
}

TEST(RadialShading, StaysEllipticUnderANonUniformMatrix) {
    FakeDocument doc;
    // Both circles are centred on the origin, with radii 0 and 1, so s is the distance from the
    // centre and gray falls from 1 to 0: at (39, 14) the distance 0.727 gives 255 * 0.273 = 70.
    auto s = shadingFrom(doc, "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 1] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>");
    ASSERT_TRUE(s);
    // Unit circle -> ellipse of radii 20 (x) and 10 (y) around (25, 15).
    PdfMatrix m{20, 0, 0, 10, 25, 15};
    Raster r(*s, 50, 30, m);
    // Pixel centres at 3/4 of each radius have the same colour.
    const uint32_t alongX = r.at(39, 14); // centre (39.5, 14.5): u = 0.725, v = -0.05
    const uint32_t alongY = r.at(24, 22); // centre (24.5, 22.5): u = -0.025, v = 0.75
    EXPECT_PIXEL_NEAR(alongX, 70, 70, 70, 2);
    EXPECT_PIXEL_NEAR(alongY, 64, 64, 64, 2);
    // Inside along x at 1.5 y-radii, nothing along y at that distance.
    EXPECT_EQ(channel(r.at(42, 15), 24), 255);
    EXPECT_EQ(r.at(25, 1), 0u);
    EXPECT_EQ(r.at(45, 15), 0u);                       // beyond the x radius
    EXPECT_PIXEL_NEAR(r.at(25, 15), 241, 241, 241, 2); // radius 0.056
}

TEST(RadialShading, ConeBetweenCirclesAndExtends) {
    FakeDocument doc;
    // Circles of radius 2 at x = 0 and radius 4 at x = 10.
    const std::string base = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 2 10 0 4] ";
    // The circle at s has centre (10 s, 0) and radius 2 + 2 s, and a point takes the largest s
    // whose circle holds it.
    auto plain = shadingFrom(doc, base + kRedToBlue + " >>");
    auto extended = shadingFrom(doc, base + "/Extend [true true] " + kRedToBlue + " >>");
    ASSERT_TRUE(plain && extended);
    // Both rasters cover device x from -10 to 29 and y from -10 to 9.
    Raster a(*plain, 40, 20, PdfMatrix::identity(), true, -10, -10);
    Raster b(*extended, 40, 20, PdfMatrix::identity(), true, -10, -10);
    EXPECT_PIXEL_NEAR(a.at(4, 0), 49, 0, 206,
                      2);       // centre (4.5, 0.5): circles s = 0.21 and 0.81, the later on top
    EXPECT_EQ(a.at(20, 0), 0u); // beyond the end circle
    EXPECT_EQ(a.at(-6, 0), 0u); // before the start circle
    EXPECT_PIXEL_NEAR(b.at(20, 0), 0, 0, 255, 0); // the end circle extends
    // Extended, the radius shrinks to 0 at s = -1, the tip at x = -10; at s = -0.5 the circle of
    // radius 1 around (-5, 0) holds (-5.5, 0.5), and its colour clamps to t = 0, red.
    EXPECT_PIXEL_NEAR(b.at(-6, 0), 255, 0, 0, 0); // the start circle extends towards its tip
    EXPECT_EQ(b.at(-10, 8), 0u);                  // outside the extended cone
}

TEST(ShadingBackground, PaintedOnlyForPatternFillsAndWithinTheBBox) {
    FakeDocument doc;
    auto s = shadingFrom(
        doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Background [0 1 0] "
                         "/BBox [-5 0 20 1] ") +
                 kRedToBlue + " >>");
    ASSERT_TRUE(s);
    // The same shading drawn twice: forSh true for the sh operator, false for a pattern fill,
    // where the green Background also fills the BBox.
    Raster sh(*s, 30, 2, PdfMatrix::identity(), true, -10, 0);
    Raster pattern(*s, 30, 2, PdfMatrix::identity(), false, -10, 0);
    // x = 15 is past the unextended axis end, so only the pattern raster paints it, with the
    // Background.
    EXPECT_EQ(sh.at(15, 0), 0u);
    EXPECT_PIXEL_NEAR(pattern.at(15, 0), 0, 255, 0, 0);
    EXPECT_PIXEL_NEAR(pattern.at(0, 0), 242, 0, 13, 2); // the shading itself is on top
    EXPECT_EQ(pattern.at(-8, 0), 0u);                   // left of the BBox
    EXPECT_EQ(pattern.at(5, 1), 0u);                    // above the BBox (y 1.5)
    EXPECT_EQ(sh.at(5, 1), 0u);
}

TEST(FunctionBasedShading, EvaluatesOverItsDomainOnly) {
    FakeDocument doc;
    // The type 4 function {pop} drops v and returns u, so the gray depends on x only.
    doc.addStream(3, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{pop}");
    auto s = shadingFrom(
        doc, "<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [10 0 0 10 0 0] /Function 3 0 R >>");
    ASSERT_TRUE(s);
    Raster r(*s, 15, 12, PdfMatrix::identity());
    EXPECT_PIXEL_NEAR(r.at(2, 5), 64, 64, 64, 1);
    EXPECT_PIXEL_NEAR(r.at(9, 0), 242, 242, 242, 1);
    // Columns and rows from 10 on fall outside the mapped domain and stay 0.
    EXPECT_EQ(r.at(12, 5), 0u);
    EXPECT_EQ(r.at(5, 11), 0u);
    PdfRectangle bounds;
    ASSERT_TRUE(s->paintedBounds(bounds));
    // The painted bounds are the domain square under the Matrix.
    EXPECT_EQ(bounds, (PdfRectangle{0, 0, 10, 10}));
}

TEST(FunctionBasedShading, TurnedFlippedAndBoxedDomains) {
    FakeDocument doc;
    doc.addStream(3, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{pop}");
    // {exch pop} swaps u and v and drops u, returning v.
    doc.addStream(4, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>", "{exch pop}");
    // Turned: (5, 2) maps back to u = 0.25, gray 64. Flipped: y = 2.5 gives v = 0.75, gray 191.
    // Boxed: the BBox ends at y = 5, so row 5, centre 5.5, lies outside.
    struct Row {
        const char* what;
        const char* shading;
        int x, y;
        int gray; // -1: not painted
    } rows[] = {
        // (u, v) -> (-10v + 10, 10u): the gray (u) grows downwards in device rows.
        {"turned", "/Matrix [0 10 -10 0 10 0] /Function 3 0 R", 5, 2, 64},
        {"turned", "/Matrix [0 10 -10 0 10 0] /Function 3 0 R", 5, 9, 242},
        {"turned, outside the domain", "/Matrix [0 10 -10 0 10 0] /Function 3 0 R", 5, 11, -1},
        // (u, v) -> (10u, 10 - 10v): the gray (v) shrinks downwards.
        {"flipped", "/Matrix [10 0 0 -10 0 10] /Function 4 0 R", 3, 2, 191},
        {"flipped", "/Matrix [10 0 0 -10 0 10] /Function 4 0 R", 8, 7, 64},
        {"boxed, inside", "/Matrix [10 0 0 10 0 0] /BBox [0 0 10 5] /Function 3 0 R", 2, 4, 64},
        {"boxed, outside", "/Matrix [10 0 0 10 0 0] /BBox [0 0 10 5] /Function 3 0 R", 2, 5, -1},
    };
    for (const Row& row : rows) {
        auto s =
            shadingFrom(doc, std::string("<< /ShadingType 1 /ColorSpace /DeviceGray ") + row.shading + " >>");
        ASSERT_TRUE(s) << row.what;
        Raster r(*s, 15, 12, PdfMatrix::identity());
        // An unpainted pixel must be exactly 0.
        if (row.gray < 0) {
            EXPECT_EQ(r.at(row.x, row.y), 0u) << row.what;
        } else {
            // The macro streams no message, so the trace names the failing row.
            SCOPED_TRACE(row.what);
            EXPECT_PIXEL_NEAR(r.at(row.x, row.y), row.gray, row.gray, row.gray, 1);
        }
    }
}

// Each int becomes one byte; values above 127 keep their low eight bits in the char.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

TEST(TriangleMeshShading, GouraudInterpolatesInsideTheTriangles) {
    FakeDocument doc;
    // Red (0,0), green (90,0), blue (0,90); then white (90,90) continuing with flag 1.
    auto stream = doc.addStream(
        1,
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
        "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1] >>",
        bytes({0, 0, 0, 255, 0, 0, 0, 90, 0, 0, 255, 0, 0, 0, 90, 0, 0, 255, 1, 90, 90, 255, 255, 255}));
    auto s = PdfShading::create(stream, &doc);
    ASSERT_TRUE(s);
    Raster r(*s, 100, 100, PdfMatrix::identity());
    // Centre (29.5, 29.5): weights red 0.344, green 0.328, blue 0.328.
    EXPECT_PIXEL_NEAR(r.at(29, 29), 88, 84, 84, 1);
    // The second triangle (green, blue, white) covers the other half of the square.
    EXPECT_PIXEL_NEAR(r.at(80, 80), 201, 228, 228, 2); // weights white 0.79, green and blue 0.11
    // (95, 50) lies right of x = 90, outside both triangles.
    EXPECT_EQ(r.at(95, 50), 0u);
}

TEST(TriangleMeshShading, LatticeFormWithAFunction) {
    FakeDocument doc;
    // A 2x2 lattice of t values 0, 1 / 0, 1 across a 20x20 square; t maps red to blue.
    auto stream = doc.addStream(
        1,
        std::string("<< /ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                    "/VerticesPerRow 2 /Decode [0 255 0 255 0 1] ") +
            kRedToBlue + " >>",
        bytes({0, 0, 0, 20, 0, 255, 0, 20, 0, 20, 20, 255}));
    // Each lattice vertex is three bytes, x, y and t, with no flag; two vertices a row give one 20
    // x 20 cell of two triangles, and t runs with x as (x + 0.5) / 20.
    auto s = PdfShading::create(stream, &doc);
    ASSERT_TRUE(s);
    Raster r(*s, 25, 25, PdfMatrix::identity());
    EXPECT_PIXEL_NEAR(r.at(4, 10), 198, 0, 57, 2); // t = 0.225
    EXPECT_PIXEL_NEAR(r.at(15, 3), 57, 0, 198, 2); // t = 0.775
    // x = 22 lies right of the lattice.
    EXPECT_EQ(r.at(22, 10), 0u);
}

TEST(PatchMeshShading, CornersTakeTheirColours) {
    // One flat 30x30 patch: p(i,j) = (10 i, 10 j); corner colours red (0,0), green (0,30),
    // blue (30,30), white (30,0). The tensor form repeats the same patch with its interior points.
    std::vector<int> coons = {0,  0,  0,  0,  10, 0,  20, 0, 30, 10, 30, 20, 30,
                              30, 30, 30, 20, 30, 10, 30, 0, 20, 0,  10, 0};
    // Four RGB corner colours, three bytes each.
    std::vector<int> colors = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string coonsData, tensorData;
    // The leading 0 of coons is the flag byte; the 24 bytes after it are the twelve boundary
    // points.
    for (int v : coons)
        coonsData.push_back(char(v));
    // The tensor copy is taken before the colours go in, because type 7 puts its four interior
    // points after the twelve boundary points and before the colours.
    tensorData = coonsData;
    for (int v : {10, 10, 10, 20, 20, 20, 20, 10})
        tensorData.push_back(char(v));
    for (int v : colors)
        coonsData.push_back(char(v)), tensorData.push_back(char(v));
    for (int type : {6, 7}) {
        FakeDocument doc;
        auto stream = doc.addStream(
            1,
            "<< /ShadingType " + std::to_string(type) +
                " /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                "/Decode [0 255 0 255 0 1 0 1 0 1] >>",
            type == 6 ? coonsData : tensorData);
        auto s = PdfShading::create(stream, &doc);
        ASSERT_TRUE(s) << type;
        Raster r(*s, 40, 40, PdfMatrix::identity());
        SCOPED_TRACE(type);
        // Pixel centres sit 1/60 inside the corners: the colours are bilinear in u and v.
        EXPECT_PIXEL_NEAR(r.at(0, 0), 251, 8, 4, 2);
        EXPECT_PIXEL_NEAR(r.at(0, 29), 4, 247, 4, 2);
        EXPECT_PIXEL_NEAR(r.at(29, 29), 4, 8, 251, 2);
        EXPECT_PIXEL_NEAR(r.at(29, 0), 251, 247, 251, 2);
        EXPECT_PIXEL_NEAR(r.at(15, 15), 123, 127, 132, 2);
        // x = 35 lies right of the patch.
        EXPECT_EQ(r.at(35, 15), 0u);
        PdfRectangle bounds;
        ASSERT_TRUE(s->paintedBounds(bounds));
        EXPECT_EQ(bounds, (PdfRectangle{0, 0, 30, 30}));
    }
}

TEST(PatchMeshShading, ContinuationSharesTheEdge) {
    FakeDocument doc;
    // The first patch as above; flag 2 continues along its u = 1 edge (p33 p32 p31 p30) to x = 60.
    std::string data;
    // A flag 0 patch with its four colours, as in the previous test.
    for (int v : {0, 0, 0, 0, 10, 0, 20, 0, 30, 10, 30, 20, 30, 30, 30, 30, 20, 30, 10, 30, 0, 20, 0, 10, 0})
        data.push_back(char(v));
    for (int v : {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255})
        data.push_back(char(v));
    // New patch: P'(0,j) = (30, 30 - 10 j); the remaining edge points in boundary order
    // (P'(1,3) P'(2,3) P'(3,3) P'(3,2) P'(3,1) P'(3,0) P'(2,0) P'(1,0)).
    data.push_back(2);
    // A flag 2 patch carries only eight new points and two new colours; the other four points and
    // two colours come from the previous patch's edge.
    for (int v : {40, 0, 50, 0, 60, 0, 60, 10, 60, 20, 60, 30, 50, 30, 40, 30})
        data.push_back(char(v));
    for (int v : {0, 0, 0, 0, 0, 0})
        data.push_back(char(v)); // black at both far corners
    auto s = PdfShading::create(
        doc.addStream(1,
                      "<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                      "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1] >>",
                      data),
        &doc);
    ASSERT_TRUE(s);
    Raster r(*s, 70, 40, PdfMatrix::identity());
    EXPECT_PIXEL_NEAR(r.at(30, 29), 0, 0, 251, 6);    // shared corner: blue
    EXPECT_PIXEL_NEAR(r.at(30, 0), 251, 251, 255, 6); // shared corner: white
    EXPECT_PIXEL_NEAR(r.at(59, 15), 4, 4, 4, 6);      // far edge: black
}

TEST(ShadingCreation, InvalidShadingsAreRefused) {
    FakeDocument doc;
    // Stream 2 uses 7 bits a coordinate; stream 3 is a patch mesh whose Decode gives only the two
    // coordinate ranges.
    doc.addStream(
        2,
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 7 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 1 0 1 0 1 0 1 0 1] >>",
        "x");
    doc.addStream(
        3,
        "<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 1 0 1] >>",
        "x");
    // Each entry differs from a working shading in a visible way: an unknown type 8, no
    // ColorSpace, no Function, three Coords for an axial shading, an RGB radial shading whose
    // function has the default single output, a Pattern colour space, a function-based shading
    // with a one-input function, a mesh given as a dictionary without stream data, the two streams
    // above and a bare name.
    const char* bad[] = {
        "<< /ShadingType 8 /ColorSpace /DeviceRGB >>",
        "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>",
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1] /Function << /FunctionType 2 /Domain [0 "
        "1] /N 1 >> >>",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 1] /Function << /FunctionType 2 /Domain "
        "[0 1] /N 1 >> >>",
        "<< /ShadingType 2 /ColorSpace /Pattern /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/N 1 >> >>",
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 1 0 1 0 1 0 1 0 1] >>",
        "2 0 R",
        "3 0 R",
        "/Shading",
    };
    for (const char* text : bad) {
        Ref<PdfBase> obj = doc.parse(text);
        // References are resolved first, so create judges the stored streams.
        if (auto ref = obj->asReference()) obj = doc.resolveReference(ref->number(), 0);
        EXPECT_FALSE(PdfShading::create(obj, &doc)) << text;
    }
}

TEST(ShadingRasterize, HostileValuesPaintNothingOrStayBounded) {
    FakeDocument doc;
    // Both radii are 0 and the end centre lies far off; even extended, nothing may be painted.
    auto radial =
        shadingFrom(doc, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 99999999999 99999999999 0] "
                         "/Extend [true true] " +
                             std::string(kRedToBlue) + " >>");
    ASSERT_TRUE(radial);
    Raster zeroRadii(*radial, 8, 8, PdfMatrix::identity());
    for (uint32_t p : zeroRadii.pixels)
        EXPECT_EQ(p, 0u);
    auto axial = shadingFrom(
        doc, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Extend [true true] ") +
                 kRedToBlue + " >>");
    ASSERT_TRUE(axial);
    // An all-zero matrix and a matrix with NaN must both leave every pixel 0.
    Raster singular(*axial, 8, 8, PdfMatrix{0, 0, 0, 0, 0, 0});
    Raster notFinite(*axial, 8, 8, PdfMatrix{NAN, 0, 0, 1, 0, 0});
    for (uint32_t p : singular.pixels)
        EXPECT_EQ(p, 0u);
    for (uint32_t p : notFinite.pixels)
        EXPECT_EQ(p, 0u);
    // A huge scale maps the whole target onto one point of the axis.
    Raster huge(*axial, 8, 8, PdfMatrix{1e150, 0, 0, 1e150, -5e150, 0});
    // Each pixel maps back to u = (x + 0.5 + 5e150) / 1e150, which is 5 in double precision, the
    // middle of the axis, so all 64 pixels are opaque.
    for (uint32_t p : huge.pixels)
        EXPECT_EQ(channel(p, 24), 255);

    // Many large patches: the subdivision budget bounds the work, and the target is covered.
    std::string data;
    // Each patch is a flag byte, twelve points tracing the raw square 0..255, and twelve colour
    // bytes that vary with i; the Decode stretches coordinates to 0..2550.
    for (int i = 0; i < 5000; ++i) {
        data.push_back(0);
        for (int v : {0,   0,   0,   85,  0,   170, 0,   255, 85,  255, 170, 255,
                      255, 255, 255, 170, 255, 85,  255, 0,   170, 0,   85,  0})
            data.push_back(char(v));
        for (int k = 0; k < 12; ++k)
            data.push_back(char(i * 7 + k));
    }
    auto patches = PdfShading::create(
        doc.addStream(4,
                      "<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                      "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 2550 0 2550 0 1 0 1 0 1] >>",
                      data),
        &doc);
    ASSERT_TRUE(patches);
    // Scaling by 0.1 brings each patch back to device 0..255, so every one of the 5000 patches
    // covers the 64 x 64 target at 100..163.
    Raster many(*patches, 64, 64, PdfMatrix::scaling(0.1, 0.1), true, 100, 100);
    for (uint32_t p : many.pixels)
        EXPECT_EQ(channel(p, 24), 255);
}

TEST(TriangleMeshShading, FarAwayVerticesAreClippedBeforeConversion) {
    // Coordinates decode to about 4e15: one triangle covers the whole target, one lies far off it.
    FakeDocument doc;
    // Each vertex is four bytes: flag, x, y, gray. With 8 bits over [-4e15, 4e15], raw 0 decodes
    // to -4e15, 255 to 4e15 and 250 to about 3.84e15.
    const std::string dict =
        "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
        "/BitsPerFlag 8 /Decode [-4000000000000000 4000000000000000 -4000000000000000 4000000000000000 0 1] "
        ">>";
    struct Case {
        const char* name;
        std::string data;
        bool painted;
    } cases[] = {
        {"Covering", bytes({0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0}), true},
        {"FarOff", bytes({0, 250, 250, 255, 0, 255, 250, 255, 0, 250, 255, 0}), false},
    };
    // FarOff uses only raw 250 and 255, so its triangle lies beyond 3.8e15 on both axes.
    for (const auto& c : cases) {
        auto s = PdfShading::create(doc.addStream(1, dict, c.data), &doc);
        ASSERT_TRUE(s) << c.name;
        // The target covers device -4..3 on both axes, around the origin.
        Raster r(*s, 8, 8, PdfMatrix::identity(), true, -4, -4);
        for (uint32_t p : r.pixels)
            EXPECT_EQ(channel(p, 24), c.painted ? 255 : 0) << c.name;
    }
}

TEST(TriangleMeshShading, LongDataIsCutAtTheMeshBudget) {
    // 1-bit coordinates and components: 5 bits a vertex, so 2 MB of data holds 3.3 million vertices.
    FakeDocument doc;
    // 2 MB is 16,777,216 bits, which at 5 bits a vertex is 3,355,443 vertices, about 3,355 rows of
    // 1,000.
    auto s = PdfShading::create(
        doc.addStream(1,
                      "<< /ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 1 "
                      "/BitsPerComponent 1 /VerticesPerRow 1000 /Decode [0 1 0 1 0 1 0 1 0 1] >>",
                      std::string(size_t(2) << 20, '\x5A')),
        &doc);
    ASSERT_TRUE(s);
    // The cast relies on create building a PdfMeshShading for type 5.
    auto* mesh = static_cast<PdfMeshShading*>(s.get());
    // The count stays within two triangles per allowed vertex and above zero, so the long data is
    // cut rather than refused.
    EXPECT_LE(mesh->triangleCount(), 2 * PdfMeshShading::kMaxVertices);
    EXPECT_GT(mesh->triangleCount(), 0u);
}

TEST(ShadingPattern, ReadsShadingMatrixAndExtGState) {
    FakeDocument doc;
    // The pattern dictionary carries an inline shading, a Matrix and an ExtGState; each is read
    // back below.
    auto p = PdfShadingPattern::create(
        doc.parse(std::string("<< /PatternType 2 /Matrix [2 0 0 2 5 5] /ExtGState << /CA 0.5 >> "
                              "/Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] ") +
                  kRedToBlue + " >> >>"),
        &doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->patternType(), 2);
    EXPECT_EQ(p->matrix(), (PdfMatrix{2, 0, 0, 2, 5, 5}));
    ASSERT_TRUE(p->extGState());
    EXPECT_EQ(p->extGState()->getDouble("CA"), 0.5);
    EXPECT_EQ(p->shading()->shadingType(), 2);
    // A PatternType of 1 and an unknown shading type 9 are both refused.
    EXPECT_FALSE(PdfShadingPattern::create(doc.parse("<< /PatternType 1 >>"), &doc));
    EXPECT_FALSE(
        PdfShadingPattern::create(doc.parse("<< /PatternType 2 /Shading << /ShadingType 9 >> >>"), &doc));
}

} // namespace
