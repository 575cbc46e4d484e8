/*
 * Checks the CCITT fax decode filter against fixture files: each encoded fixture must decode to
 * the raster of a PBM file of the same image, under both the default polarity and BlackIs1.
 * readFixture loads raw bytes, readPbm splits a binary PBM into its size and packed rows, and
 * differingRows lists the rows that differ, so a failure says where two images part. The tests
 * then cover byte alignment declared wrongly, truncated and damaged input, the Rows limit, the
 * output ceiling, parameters that make decoding impossible, and writing the parameters back to a
 * dictionary.
 */
#include "FilterTestUtil.h"

#include "pdf/base/filters/PdfCCITTFaxDecodeFilter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace pdf;
using namespace pdf::testutil;

namespace {

// A missing file gives an empty string; the parameterised test catches this with its check that
// the bitmap rows are not empty.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(CALV_FIXTURE_DIR) + "/ccitt/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Bitmap {
    int width = 0, height = 0;
    std::string rows; // 1 = black, rows padded to whole bytes
};

// The header must be only the magic word, the width and the height, with no comment lines, because
// the raster is taken to start one byte after the height. The magic word is read but never
// checked.
Bitmap readPbm(const std::string& name) {
    std::string data = readFixture(name);
    Bitmap b;
    std::istringstream header(data);
    std::string magic;
    header >> magic >> b.width >> b.height;
    // tellg stands on the single whitespace byte after the height; adding one skips exactly that
    // byte.
    size_t start = size_t(header.tellg()) + 1;
    b.rows = data.substr(start);
    return b;
}

// PBM writes black as 1 and the decoder's default writes white as 1, so the default output is the
// bitwise inverse. The padding bits at each row's end are inverted as well.
std::string inverted(std::string s) {
    for (char& c : s)
        c = char(~c);
    return s;
}

std::string faxDict(const std::string& params) {
    return "<</Filter /CCITTFaxDecode /DecodeParms <<" + params + ">>>>";
}

// Rows that differ between two decoded images, as "row numbers" for readable failures.
std::string differingRows(const std::string& got, const std::string& want, int rowBytes) {
    std::string out;
    size_t rows = std::max(got.size(), want.size()) / rowBytes;
    for (size_t r = 0; r < rows; ++r) {
        if (got.compare(r * rowBytes, rowBytes, want, r * rowBytes, rowBytes) != 0)
            out += std::to_string(r) + " ";
    }
    if (got.size() != want.size())
        out += "(size " + std::to_string(got.size()) + " vs " + std::to_string(want.size()) + ")";
    return out;
}

struct FaxCase {
    const char* file;
    const char* bitmap;
    const char* params;
};

class CCITTFaxFixtures : public testing::TestWithParam<FaxCase> {};

TEST_P(CCITTFaxFixtures, DecodesToTheSourceBitmap) {
    const FaxCase& c = GetParam();
    Bitmap bitmap = readPbm(c.bitmap);
    ASSERT_FALSE(bitmap.rows.empty());
    // Rows are packed to whole bytes: for the 77-column image, (77 + 7) / 8 gives 10 bytes per
    // row.
    const int rowBytes = (bitmap.width + 7) / 8;
    std::string common = " /Columns " + std::to_string(bitmap.width);
    std::string data = readFixture(c.file);
    // White is 1 unless BlackIs1.
    std::string got = decodeWith(faxDict(c.params + common), data);
    EXPECT_EQ(differingRows(got, inverted(bitmap.rows), rowBytes), "") << c.file << " " << c.params;
    // The second pass adds BlackIs1 and the height as Rows, so its output can be compared with the
    // PBM rows directly, without inverting them.
    got = decodeWith(faxDict(c.params + common + " /BlackIs1 true /Rows " + std::to_string(bitmap.height)),
                     data);
    EXPECT_EQ(differingRows(got, bitmap.rows, rowBytes), "") << c.file << " BlackIs1";
}

// Each case names the fax file, the PBM it must match and the DecodeParms under test. The same
// file appears with different parameters, for example with and without EndOfLine.
INSTANTIATE_TEST_SUITE_P(
    Table, CCITTFaxFixtures,
    testing::Values(FaxCase{"small-g4.fax", "small.pbm", "/K -1"},
                    FaxCase{"small-g3-1d.fax", "small.pbm", "/K 0 /EndOfLine true"},
                    FaxCase{"small-g3-1d.fax", "small.pbm", "/K 0"},
                    FaxCase{"small-g3-1d-fill.fax", "small.pbm", "/K 0 /EncodedByteAlign true"},
                    FaxCase{"small-g3-2d.fax", "small.pbm", "/K 4 /EndOfLine true"},
                    FaxCase{"wide-g4.fax", "wide.pbm", "/K -1"},
                    FaxCase{"wide-g3-1d.fax", "wide.pbm", "/K 0"},
                    FaxCase{"wide-g3-1d-fill.fax", "wide.pbm", "/K 0 /EncodedByteAlign true"},
                    FaxCase{"wide-g3-2d.fax", "wide.pbm", "/K 2"}),
    [](const testing::TestParamInfo<FaxCase>& info) {
        // The index keeps names unique where a file repeats, and every non-alphanumeric character
        // becomes an underscore, because test names must be identifiers: the first case becomes
        // small_g4_fax_0.
        std::string n = std::string(info.param.file) + "_" + std::to_string(info.index);
        for (char& ch : n)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST(CCITTFax, WrongByteAlignmentIsRetriedWithTheOtherReading) {
    Bitmap bitmap = readPbm("small.pbm");
    std::string cols = " /Columns 77";
    // Unaligned data declared aligned, and aligned data declared unaligned.
    EXPECT_EQ(differingRows(
                  decodeWith(faxDict("/K 0 /EncodedByteAlign true" + cols), readFixture("small-g3-1d.fax")),
                  inverted(bitmap.rows), 10),
              "");
    EXPECT_EQ(
        differingRows(decodeWith(faxDict("/K -1 /EncodedByteAlign true" + cols), readFixture("small-g4.fax")),
                      inverted(bitmap.rows), 10),
        "");
}

// Each file is cut to half its length. The decoded output must hold at least 8 whole rows (80
// bytes) and be shorter than the full 31-row image.
TEST(CCITTFax, TruncatedDataKeepsTheRowsBeforeTheCut) {
    Bitmap bitmap = readPbm("small.pbm");
    const std::string want = inverted(bitmap.rows);
    for (const char* file : {"small-g4.fax", "small-g3-1d.fax", "small-g3-2d.fax"}) {
        std::string data = readFixture(file);
        std::string got = decodeWith(faxDict("/K -1 /Columns 77"), data.substr(0, data.size() / 2));
        // The G3 files are decoded again with their own K: file[9] is the character after
        // "small-g3-", so the 2D file gets K 1 and the 1D file gets K 0.
        if (std::string(file) != "small-g4.fax")
            got = decodeWith(faxDict(std::string("/K ") + (file[9] == '2' ? "1" : "0") + " /Columns 77"),
                             data.substr(0, data.size() / 2));
        ASSERT_GE(got.size(), 10u * 8) << file;
        ASSERT_LT(got.size(), want.size()) << file;
        // Every row but the last, which the cut may have damaged, is intact.
        size_t whole = got.size() - 10;
        EXPECT_TRUE(got.compare(0, whole, want, 0, whole) == 0) << file;
    }
}

TEST(CCITTFax, DamagedOneDimensionalRowsResynchroniseAtTheNextEndOfLine) {
    Bitmap bitmap = readPbm("small.pbm");
    const std::string want = inverted(bitmap.rows);
    std::string data = readFixture("small-g3-1d.fax");
    // Zeros over two bytes in the middle read as an end-of-line code that cuts a row short; the
    // rows after the next real end-of-line code decode as before.
    for (size_t i = data.size() / 2; i < data.size() / 2 + 2; ++i)
        data[i] = 0;
    std::string got = decodeWith(faxDict("/K 0 /Columns 77 /Rows 31"), data);
    ASSERT_EQ(got.size(), want.size());
    std::string diff = differingRows(got, want, 10);
    EXPECT_NE(diff, "");
    // Three spaces in the list mean at most three damaged rows.
    EXPECT_LE(std::count(diff.begin(), diff.end(), ' '), 3) << diff;
    // The last 50 bytes are the last five rows, which lie after the next real end-of-line code.
    EXPECT_EQ(got.substr(got.size() - 50), want.substr(want.size() - 50));

    // Runs that overrun the row are impossible in both readings: the rows before are kept.
    data = readFixture("small-g3-1d.fax");
    // Three bytes of all ones in the middle of the data.
    for (size_t i = data.size() / 2; i < data.size() / 2 + 3; ++i)
        data[i] = char(0xFF);
    got = decodeWith(faxDict("/K 0 /Columns 77 /Rows 31"), data);
    ASSERT_GE(got.size(), 100u);
    ASSERT_LT(got.size(), want.size());
    EXPECT_TRUE(got.compare(0, got.size() - 10, want, 0, got.size() - 10) == 0);
}

// Small is 77 by 31, so a full decode is 31 rows of 10 bytes, which is 310 bytes.
TEST(CCITTFax, RowsEndOfBlockAndCeiling) {
    std::string g4 = readFixture("small-g4.fax");
    // Rows stops early; data after the end-of-block code is ignored.
    EXPECT_EQ(decodeWith(faxDict("/K -1 /Columns 77 /Rows 10"), g4).size(), 100u);
    // The 40 junk bytes after the end-of-block code add no rows: the size stays at 310.
    EXPECT_EQ(decodeWith(faxDict("/K -1 /Columns 77"), g4 + std::string(40, '\xA5')).size(), 310u);
    // The output ceiling stops at whole rows.
    EXPECT_EQ(decodeWith(faxDict("/K -1 /Columns 77"), g4, 55).size(), 50u);
}

// Zero, negative or huge Columns and negative Rows all give empty output rather than an error.
TEST(CCITTFax, UnusableParametersGiveEmptyData) {
    std::string g4 = readFixture("small-g4.fax");
    for (const char* p :
         {"/K -1 /Columns 0", "/K -1 /Columns -77", "/K -1 /Columns 77 /Rows -1", "/K -1 /Columns 99999999"})
        EXPECT_EQ(decodeWith(faxDict(p), g4), "") << p;
    // Garbage decodes to something bounded, without failing.
    std::string garbage = samplePattern(3000);
    // The bound allows 5 output bytes per input bit: 3000 bytes times 8 bits times 5.
    for (const char* p : {"/K -1", "/K 0", "/K 3", "/K 0 /EncodedByteAlign true"})
        EXPECT_LE(decodeWith(faxDict(std::string(p) + " /Columns 40"), garbage).size(), 3000u * 8 * 5) << p;
}

// K 3 is read back with twoDimensionalLineCount 2. Only the keys that were given are written back,
// so Rows stays absent.
TEST(CCITTFax, ParametersWriteBackTheirNonDefaults) {
    PdfParser parser("<</K 3 /Columns 77 /BlackIs1 true /EndOfBlock false>>");
    auto params = PdfCCITTFaxParams::read(parser.readDictionary().get());
    EXPECT_EQ(params.twoDimensionalLineCount, 2);
    PdfDictionary written;
    params.write(written);
    EXPECT_EQ(written.getInteger("K"), 3);
    EXPECT_EQ(written.getInteger("Columns"), 77);
    EXPECT_TRUE(written.getBoolean("BlackIs1"));
    // The default argument true would be returned if EndOfBlock were missing, so this check proves
    // that false was written.
    EXPECT_FALSE(written.getBoolean("EndOfBlock", true));
    EXPECT_FALSE(written.contains("Rows"));
}

} // namespace
