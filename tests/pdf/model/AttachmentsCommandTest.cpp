// calvpdf attachments against our fixtures, and against pdfdetach on the corpus files that carry
// attachments.
#include "support/Corpus.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;
using testsupport::splitLines;

namespace {

// Ends in a slash, so a fixture's file name can be appended directly, as in kFixtures + file.
const std::string kFixtures = std::string(CALV_FIXTURE_DIR) + "/attachments/";

// Binary mode keeps every byte, so extracted attachments are compared exactly.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Wraps an argument in single quotes so the shell running the command line keeps a path with
// spaces as one word.
std::string quote(const std::string& s) {
    return "'" + s + "'";
}

// A fresh temporary folder for one command's output. mkdtemp replaces the six X's with a unique
// suffix and creates the folder, and the destructor deletes it along with everything extracted
// into it.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "attach-cli-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path); }
};

// name -> content of every file in a folder.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    // std::map orders by name, so two folders compare equal whatever order the directory listing
    // gives; only the folder's own entries are read, not subfolders.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = readFile(e.path());
    return out;
}

// name -> "size bytes, hash" (short enough to show in a failure).
std::map<std::string, std::string> digestsOf(const std::map<std::string, std::string>& files) {
    // Hash values are only compared with others from the same run, so they need not be stable
    // across platforms; a mismatch prints sizes and hashes instead of whole file contents.
    std::map<std::string, std::string> out;
    for (const auto& [name, data] : files)
        out[name] =
            std::to_string(data.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(data));
    return out;
}

// Four copies of a 60-character line make 240 bytes, the size the listing reports for note.txt.
std::string noteText() {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += "Embedded note: the quick brown fox jumps over the lazy dog.\n";
    return s;
}

} // namespace

TEST(AttachmentsCommand, ListsAndExtractsEncryptedDocuments) {
    // The same attachments in an unencrypted file, under RC4 revision 3 and under AES-256 revision
    // 6; the plain file is given --password as well, and the command must still succeed.
    for (const char* file : {"attach-plain.pdf", "attach-r3-rc4.pdf", "attach-r6-aes256.pdf"}) {
        SCOPED_TRACE(file);
        Scratch out;
        auto r = runCli("attachments " + quote(kFixtures + file) + " --password user --extract " +
                        quote(out.path.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto lines = splitLines(r.output);
        ASSERT_GE(lines.size(), 5u) << r.output;
        EXPECT_EQ(lines[0], "index\tname\tsize\tmodified\tdescription\tmime\tsource");
        EXPECT_EQ(lines[1], "1\tnote.txt\t240 字节\t2024-01-02 03:04\tA note\ttext/plain\tkey note.txt");
        EXPECT_EQ(lines[3], "2\tpin.bin\t-\t-\t-\t-\tpage 1 annotation");
        // After listing, the output folder must hold exactly the two attachments, named as listed,
        // with their full bytes.
        auto files = filesIn(out.path);
        EXPECT_EQ(files, (std::map<std::string, std::string>{{"note.txt", noteText()},
                                                             {"pin.bin", "pinned to the page"}}));
    }
    // Without --extract, a wrong password must end with exit code 1 instead of a listing.
    auto wrong = runCli("attachments " + quote(kFixtures + "attach-r6-aes256.pdf") + " --password nope");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
}

TEST(AttachmentsCommand, SecondExtractionAddsNumberedNamesAndIndexSelects) {
    Scratch out;
    const std::string file = quote(kFixtures + "attach-plain.pdf");
    // The second run extracts into the same folder, where note.txt already exists, so the command
    // must choose a new name instead of overwriting.
    for (int run = 0; run < 2; ++run) {
        auto r = runCli("attachments " + file + " --index 1 --extract " + quote(out.path.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(splitLines(r.output).size(), 3u) << r.output; // header, one attachment, where it went
    }
    auto files = filesIn(out.path);
    // Two files show that neither run overwrote the other and that --index 1 kept pin.bin out.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files["note.txt"], noteText());
    EXPECT_EQ(files["note (2).txt"], noteText());

    // Index 3 is past the two listed attachments and gives 1; a non-number is an argument error
    // and gives 2.
    EXPECT_EQ(runCli("attachments " + file + " --index 3").exitCode, 1);
    EXPECT_EQ(runCli("attachments " + file + " --index zero").exitCode, 2);
}

// Every corpus file marked as carrying attachments: the same files with the same bytes as
// pdfdetach writes (it gathers the embedded-files tree and the file-attachment annotations too),
// or as qpdf shows where pdfdetach cannot decrypt them.
TEST(AttachmentsCommand, CorpusMatchesPdfdetach) {
    const std::string corpus = CALV_CORPUS_DIR;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    if (corpus.empty() || !manifest) CALV_CORPUS_UNAVAILABLE() << "corpus not found at '" << corpus << "'";
    // Standard error is folded into the output so the version text is found wherever the tool
    // prints it.
    if (runProcess("pdfdetach -v 2>&1").output.find("pdfdetach") == std::string::npos)
        CALV_CORPUS_UNAVAILABLE() << "pdfdetach is not installed";
    std::string line;
    int compared = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string col; std::getline(ss, col, '\t');)
            cols.push_back(col);
        // Manifest columns: 0 is the file name, 3 the tags, 4 the password (empty for none). Rows
        // with fewer columns or without the attachments tag are skipped.
        if (cols.size() < 5 || cols[3].find("attachments") == std::string::npos) continue;
        SCOPED_TRACE(cols[0]);
        const std::string path = corpus + "/" + cols[0];
        const std::string password = cols[4];
        Scratch ours, theirs;
        auto r =
            runCli("attachments " + quote(path) + (password.empty() ? "" : " --password " + quote(password)) +
                   " --extract " + quote(ours.path.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::map<std::string, std::string> expected;
        if (cols[0] == "attach-encrypted-r6-user-attachment.pdf") {
            // pdfdetach writes empty files for attachments encrypted through /EFF alone; qpdf reads them.
            for (const auto& [name, data] : filesIn(ours.path)) {
                // One qpdf call per file our command wrote, so the reference set has the same
                // names as ours and only the bytes are compared.
                auto ref = runProcess("qpdf --password=" + quote(password) +
                                      " --show-attachment=" + quote(name) + " " + quote(path));
                ASSERT_EQ(ref.exitCode, 0) << name;
                expected[name] = ref.output;
            }
        } else {
            // pdfdetach -saveall writes into the current folder, so the cd puts its files into the
            // theirs folder for filesIn to read.
            auto ref = runProcess("cd " + quote(theirs.path.string()) + " && pdfdetach -saveall" +
                                  (password.empty() ? "" : " -upw " + quote(password)) + " " + quote(path) +
                                  " 2>&1");
            ASSERT_EQ(ref.exitCode, 0) << ref.output;
            expected = filesIn(theirs.path);
        }
        // Compared through digestsOf, so a failure prints one short size-and-hash line per name.
        EXPECT_EQ(digestsOf(filesIn(ours.path)), digestsOf(expected));
        ++compared;
    }
    // Exactly five marked files, so a manifest that loses or mistags an entry fails here instead
    // of quietly comparing fewer.
    EXPECT_EQ(compared, 5);
}
