// calvpdf info: output and exit codes, run as a process.
#include "PdfTestFileBuilder.h"
#include "support/Corpus.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

using testsupport::runCli;

std::string writeTemp(const std::string& name, const std::string& data) {
    auto path = std::filesystem::path(::testing::TempDir()) / name;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the path is returned to the caller.
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

TEST(InfoCommand, PrintsDocumentAndPages) {
    // The header's version is what the "version: 1.5" line reports.
    pdftest::PdfTestFileBuilder b("%PDF-1.5\n");
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /MediaBox [0 0 612 792] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /CropBox [10 20 300 400.5] /Rotate 270 >>");
    // Page 2 has no boxes of its own: it takes the media box from the Pages node, its crop box
    // falls back to that media box, and its rotation is 0.
    b.object(4, "<< /Type /Page /Parent 2 0 R >>");
    b.xrefTable("/Root 1 0 R");
    auto path = writeTemp("info-two-pages.pdf", b.data());
    auto r = runCli("info '" + path + "' --pages");
    EXPECT_EQ(r.exitCode, 0);
    // With no encryption, every permission is listed.
    EXPECT_EQ(r.output, "pages: 2\n"
                        "version: 1.5\n"
                        "encrypted: none\n"
                        "repaired: no\n"
                        "permissions: print modify copy annotate fill-forms extract assemble print-high\n"
                        "page 1: media [0 0 612 792] crop [10 20 300 400.5] rotate 270\n"
                        "page 2: media [0 0 612 792] crop [0 0 612 792] rotate 0\n");
}

TEST(InfoCommand, FailuresExitWithOneAndTheMessage) {
    struct {
        const char* name;
        std::string data;
        std::string args;
        int exitCode;
        std::string output;
    } cases[] = {
        {"unreadable", "this is no PDF at all", "", 1, "文档格式不能被识别为有效的PDF.\n"},
        {"missing", "", "", 1, ""},
    };
    for (auto& c : cases) {
        // Empty data means no file is written, and a path that does not exist is used instead.
        std::string path =
            c.data.empty() ? "/nonexistent/file.pdf" : writeTemp(std::string(c.name) + ".pdf", c.data);
        auto r = runCli("info '" + path + "'" + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        // An empty expected output leaves the output unchecked, so only the exit code is compared.
        if (!c.output.empty()) {
            EXPECT_EQ(r.output, c.output) << c.name;
        }
    }
    // No file argument is a usage error, and it exits with 2 rather than the 1 used for failures.
    auto usage = runCli("info");
    EXPECT_EQ(usage.exitCode, 2);
}

TEST(InfoCommand, EncryptedCorpusFileWithAndWithoutPassword) {
    std::string file = std::string(CALV_CORPUS_DIR) + "/enc-aes256-r6-user-view.pdf";
    if (!std::filesystem::exists(file)) CALV_CORPUS_UNAVAILABLE() << "corpus not found";
    // "view" is the correct password for this file; single lines are searched for, so the rest of
    // the output is not pinned.
    auto ok = runCli("info '" + file + "' --password view");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.output.find("pages: 30\n"), std::string::npos) << ok.output;
    EXPECT_NE(ok.output.find("encrypted: AES-256 R6\n"), std::string::npos) << ok.output;
    auto wrong = runCli("info '" + file + "' --password nope");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.output, "提供的密码不正确.\n");
    // Without a password the command fails with the same message and exit code as with a wrong
    // one.
    auto none = runCli("info '" + file + "'");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.output, "提供的密码不正确.\n");
}

} // namespace

namespace {

TEST(ObjectsAndDecodeCommands, DecryptEncryptedCorpusFile) {
    std::string file = std::string(CALV_CORPUS_DIR) + "/enc-rc4-128-r3-user-view.pdf";
    if (!std::filesystem::exists(file)) CALV_CORPUS_UNAVAILABLE() << "corpus not found";
    auto objects = runCli("objects '" + file + "' --password view");
    EXPECT_EQ(objects.exitCode, 0);
    // With the password given, at least one object is listed as a stream and none as invalid.
    EXPECT_NE(objects.output.find(" stream\n"), std::string::npos);
    EXPECT_EQ(objects.output.find("invalid"), std::string::npos) << objects.output;
    auto wrong = runCli("objects '" + file + "' --password nope");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.output, "提供的密码不正确.\n");
}

} // namespace
