/*
 * Tests how attachments become text and files: formatSize and formatDateTime make display text,
 * safeFileName reduces a stored name to a single file-name component, and writeReplacing,
 * writeUnique and writeForOpening put data on disk inside a chosen folder. ScratchFolder gives
 * each test its own temporary folder, readFile reads results back, and attachment() builds a
 * PdfFileAttachment from a name and data. The tests check that written paths sit directly in the
 * folder, that symbolic links are replaced or stepped around rather than written through, that
 * failures throw PdfException, and that the opening folder lasts as long as its document.
 */
#include "AttachmentTestSupport.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfAttachmentFiles.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachmentList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace pdf;
namespace fs = std::filesystem;

namespace {

// Reads through the stream buffer in binary mode, so zero and 0xFF bytes come back unchanged.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder for one test, removed afterwards.
class ScratchFolder {
public:
    // mkdtemp rewrites the XXXXXX in place and creates the folder with owner-only permissions,
    // which is why the pattern is kept in a mutable std::string.
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "attach-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    // remove_all deletes the folder and everything the test wrote in it; symbolic links are
    // removed themselves and their targets are not followed.
    ~ScratchFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    // Sorted names make comparisons independent of directory iteration order.
    std::vector<std::string> entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

PdfFileAttachment attachment(const std::string& name, const std::string& data) {
    PdfFileAttachment a;
    a.setFileName(name);
    a.setData(data);
    return a;
}

// A generated name of eight letters or digits, a dot and three more; it is used when a stored name
// reduces to nothing.
const std::regex kShortName("[A-Za-z0-9]{8}\\.[A-Za-z0-9]{3}");

} // namespace

// Zero or negative sizes give no text. A value stays in a unit until it exceeds 1024 of it, so
// 1024 is shown in bytes and 1025 as 1 KB. Results have at most two decimals with trailing zeros
// dropped, so 1.126 MB shows as 1.13 MB and 1.5 KB keeps one decimal.
TEST(AttachmentTexts, SizeText) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, ""},
        {-5, ""},
        {1, "1 字节"},
        {1024, "1024 字节"},
        {1025, "1 KB"},
        {1536, "1.5 KB"},
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {1073741824, "1024 MB"},
        {3221225472, "3 GB"},
        {int64_t(1.126 * 1048576), "1.13 MB"},
        {5 * 1048576 / 3, "1.67 MB"},
        {3LL * 1073741824 + 1073741824 / 4, "3.25 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(PdfFileAttachment::formatSize(bytes), text) << bytes;
}

// The date is shown as year-month-day with hours and minutes, and the seconds are dropped; kNoDate
// gives empty text.
TEST(AttachmentTexts, DateText) {
    EXPECT_EQ(PdfFileAttachment::formatDateTime(PdfUtils::encodeDate(2025, 3, 4, 10, 22, 59)),
              "2025-03-04 10:22");
    EXPECT_EQ(PdfFileAttachment::formatDateTime(kNoDate), "");
}

// Both slash and backslash split components and only the last counts. Control characters,
// including two-byte C1 ones, become underscores. Empty names, a lone dot, two dots or a trailing
// separator leave nothing, while three dots form an ordinary name.
TEST(AttachmentFiles, SafeFileNameKeepsOnlyTheLastComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"..\\..\\evil.txt", "evil.txt"},
        {"/etc/passwd", "passwd"},
        {"a/../../b", "b"},
        {"C:\\Users\\me\\report.pdf", "report.pdf"},
        {"报告.txt", "报告.txt"},
        {"a\x01"
         "b\nc\x7F",
         "a_b_c_"},
        {"\xC2\x85name", "_name"}, // C1 control character (NEXT LINE)
        {"", ""},
        {".", ""},
        {"..", ""},
        {"dir/", ""},
        {"x/..", ""},
        {"...", "..."},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(PdfAttachmentFiles::safeFileName(name), safe) << name;

    // A 304-byte name is cut to exactly kMaxNameBytes and still keeps its .txt extension.
    std::string longName(300, 'n');
    std::string cut = PdfAttachmentFiles::safeFileName(longName + ".txt");
    EXPECT_EQ(cut.size(), PdfAttachmentFiles::kMaxNameBytes);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
    // Each 报 is three UTF-8 bytes, so a length divisible by three shows that the cut fell between
    // characters.
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "报";
    std::string wideCut = PdfAttachmentFiles::safeFileName(wide);
    EXPECT_EQ(wideCut.size() % 3, 0u); // never in the middle of a character
}

// Every name, including ones with parent steps or absolute paths, lands directly in folder; names
// that reduce to nothing get a generated short name instead.
TEST(AttachmentFiles, WritesStayInsideTheFolder) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / "inner" / "folder"; // created on demand
    const std::pair<std::string, std::string> cases[] = {{"..\\..\\evil.txt", "evil.txt"},
                                                         {"/etc/passwd", "passwd"},
                                                         {"a/../../b", "b"},
                                                         {"../..", ""},
                                                         {"", ""}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        // writeReplacing creates the missing inner/folder levels and returns the path it wrote.
        auto path = PdfAttachmentFiles::writeReplacing(attachment(name, "data of " + name), folder);
        EXPECT_EQ(path.parent_path(), folder);
        if (expected.empty())
            EXPECT_TRUE(std::regex_match(path.filename().string(), kShortName)) << path;
        else
            EXPECT_EQ(path.filename(), expected);
        EXPECT_EQ(readFile(path), "data of " + name);
    }
    // Nothing escaped: the root holds only inner, inner holds only folder, and folder holds one
    // file per case, so the two empty-name cases received different generated names.
    EXPECT_EQ(scratch.entries(scratch.path()), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(scratch.entries(scratch.path() / "inner"), (std::vector<std::string>{"folder"}));
    EXPECT_EQ(scratch.entries(folder).size(), 5u);
}

// A link sitting at the target name is itself replaced by a regular file, and the file it pointed
// to keeps its content.
TEST(AttachmentFiles, ReplacingWriteReplacesFilesAndLinksNotTheirTargets) {
    ScratchFolder scratch;
    const fs::path outside = scratch.path() / "outside.txt";
    std::ofstream(outside) << "keep me";
    const fs::path folder = scratch.path() / "tmp";
    fs::create_directory(folder);
    fs::create_symlink(outside, folder / "link.txt");

    PdfAttachmentFiles::writeReplacing(attachment("link.txt", "new"), folder);
    EXPECT_EQ(readFile(outside), "keep me");
    EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFile(folder / "link.txt"), "new");
    // The second write replaces what is now a regular file.
    PdfAttachmentFiles::writeReplacing(attachment("link.txt", "newer"), folder);
    EXPECT_EQ(readFile(folder / "link.txt"), "newer");
    EXPECT_EQ(scratch.entries(folder), (std::vector<std::string>{"link.txt"})); // no leftovers
}

// x.txt exists and x (2).txt is taken by a dangling link, so the first write goes to x (3).txt and
// the second to x (4).txt.
TEST(AttachmentFiles, UniqueWriteNeverOverwrites) {
    ScratchFolder scratch;
    std::ofstream(scratch.path() / "x.txt") << "before";
    fs::create_symlink(scratch.path() / "elsewhere", scratch.path() / "x (2).txt"); // a dangling link
    for (const char* data : {"one", "two"})
        PdfAttachmentFiles::writeUnique(attachment("dir/x.txt", data), scratch.path());
    EXPECT_EQ(readFile(scratch.path() / "x.txt"), "before");
    // The dangling link was not written through, since its target was never created.
    EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere"));
    EXPECT_EQ(readFile(scratch.path() / "x (3).txt"), "one");
    EXPECT_EQ(readFile(scratch.path() / "x (4).txt"), "two");
}

// loadFromFile takes the name from the path's last component and reads every byte; a failed load
// or save throws PdfException.
TEST(AttachmentFiles, LoadFromFileAndSaveToFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "dir");
    std::ofstream(scratch.path() / "dir" / "some.bin", std::ios::binary) << std::string("a\0b\xFF", 4);
    PdfFileAttachment a;
    a.loadFromFile(scratch.path() / "dir" / "some.bin");
    EXPECT_EQ(a.fileName(), "some.bin");
    EXPECT_EQ(a.size(), 4);
    a.saveToFile(scratch.path() / "copy.bin");
    EXPECT_EQ(readFile(scratch.path() / "copy.bin"), std::string("a\0b\xFF", 4));
    std::ostringstream out;
    a.saveToStream(out);
    EXPECT_EQ(out.str(), std::string("a\0b\xFF", 4));
    EXPECT_THROW(a.loadFromFile(scratch.path() / "missing"), PdfException);
    EXPECT_THROW(a.saveToFile(scratch.path() / "missing" / "x.bin"), PdfException);
    EXPECT_EQ(a.fileName(), "some.bin"); // a failed load changes nothing

    // Saving over a symbolic link the user chose writes the file it points to, with that file's
    // permissions; the link stays.
    std::ofstream(scratch.path() / "dir" / "real.bin") << "old";
    fs::permissions(scratch.path() / "dir" / "real.bin", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(scratch.path() / "dir" / "real.bin", scratch.path() / "link.bin");
    a.saveToFile(scratch.path() / "link.bin");
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.bin"));
    EXPECT_EQ(readFile(scratch.path() / "dir" / "real.bin"), std::string("a\0b\xFF", 4));
    // Masking with perms::all compares only the permission bits, so the owner read and write bits
    // set earlier must survive the save.
    EXPECT_EQ(fs::status(scratch.path() / "dir" / "real.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A regular file where a folder is needed makes creation fail, and the exact message is checked.
TEST(AttachmentFiles, FolderThatCannotBeMadeIsReported) {
    ScratchFolder scratch;
    std::ofstream(scratch.path() / "plain-file") << "x";
    try {
        PdfAttachmentFiles::writeReplacing(attachment("a.txt", "a"), scratch.path() / "plain-file" / "sub");
        FAIL() << "no exception";
    } catch (const PdfException& e) {
        EXPECT_STREQ(e.what(), "Cannot create temp directory");
    }
}

// writeForOpening writes into a per-document folder directly inside the temporary directory with
// mode 0700; a second call returns the same path, and the folder is deleted when doc leaves scope.
TEST(AttachmentFiles, OpeningWritesIntoThePrivateFolderRemovedWithTheDocument) {
    fs::path written;
    {
        PdfDocument doc;
        attachtest::open(doc, "<< /Names [(k) 10 0 R] >>", "",
                         {{10, "<< /Type /Filespec /F (..\\\\up.txt) /EF << /F 11 0 R >> >>"},
                          // a declared size of 0 with real data: no size text, all data written
                          {11, "<< /Params << /Size 0 >> >>\nstream\nall of the data"}});
        auto& list = PdfFileAttachmentList::of(doc);
        ASSERT_EQ(list.count(), 1u);
        // A declared /Size of 0 gives empty size text, just as formatSize does for zero, yet the
        // whole stream is still written.
        EXPECT_EQ(list[0].sizeText(), "");
        written = PdfAttachmentFiles::writeForOpening(doc, list[0]);
        // The stored name with a backslash parent step is reduced to its last component.
        EXPECT_EQ(written.filename(), "up.txt");
        EXPECT_EQ(readFile(written), "all of the data");
        const fs::path folder = written.parent_path();
        EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("calvarix-.{6}")));
        EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Opened again: the same folder, the file replaced.
        EXPECT_EQ(PdfAttachmentFiles::writeForOpening(doc, list[0]), written);
    }
    // Checked after the scope closes: destroying the document removed the folder and its file.
    EXPECT_FALSE(fs::exists(written.parent_path()));
}
