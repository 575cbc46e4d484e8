// calvpdf attachments FILE [--password PW] [--extract DIR] [--index N]: lists the files the
// document carries (embedded-files tree, then file-attachment annotations) and writes them into a
// folder under safe names with --extract.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfAttachmentFiles.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachmentList.h"

#include <filesystem>
#include <iostream>

namespace {

using namespace pdf;

// One field of a tab-separated line: control characters would break the line (or drive the
// terminal), so tabs and line ends become spaces and the rest "?"; empty fields show "-".
std::string field(const std::string& text) {
    if (text.empty()) return "-";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            out += ' ';
        else if (c < 0x20 || c == 0x7F)
            out += '?';
        else
            out += char(c);
    }
    return out;
}

std::string sourceOf(const PdfFileAttachment& attachment) {
    // A tree key wins over an annotation, and the annotation's page is printed 1-based.
    if (attachment.treeKey()) return "key " + PdfUtils::convertToText(*attachment.treeKey());
    if (attachment.annotation())
        return "page " + std::to_string(attachment.annotation()->pageIndex + 1) + " annotation";
    return "-";
}

int parseIndex(const std::string& text) {
    // stoi throws on text without a leading number or out of int range, and both cases reach the
    // UsageError. " 3" passes, since stoi skips leading blanks and uses all the text. "3x" fails
    // the used == size check, and "0" fails the value >= 1 check.
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        if (used == text.size() && value >= 1) return value;
    } catch (const std::exception&) {
    }
    throw cli::UsageError("--index takes a number from 1");
}

int runAttachments(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "--extract", "--index"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    // 0 stands for no --index, which lists every attachment.
    int only = parsed.has("--index") ? parseIndex(parsed.value("--index")) : 0;
    const std::string folder = parsed.value("--extract");
    // --extract with an empty value, as in "--extract=", is refused, since an empty folder would
    // otherwise turn extraction off.
    if (parsed.has("--extract") && folder.empty()) throw cli::UsageError("--extract takes a folder");

    PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    auto& list = PdfFileAttachmentList::of(document);
    // Checked before any folder is created, so a bad --index leaves the disk untouched.
    if (only > int(list.count()))
        throw PdfException("there is no attachment " + std::to_string(only) + " (the document has " +
                           std::to_string(list.count()) + ")");
    if (!folder.empty()) {
        // create_directories reports through ec instead of throwing, and an existing folder is no
        // error.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw PdfException("cannot create " + folder + ": " + ec.message());
    }

    // The header is printed even when the document carries no attachment.
    std::cout << "index\tname\tsize\tmodified\tdescription\tmime\tsource\n";
    int failed = 0;
    for (size_t i = 0; i < list.count(); ++i) {
        // With --index N the listing keeps the number: attachment 3 still prints index 3.
        if (only && int(i) + 1 != only) continue;
        const PdfFileAttachment& a = list[i];
        std::cout << (i + 1) << '\t' << field(a.fileName()) << '\t' << field(a.sizeText()) << '\t'
                  << field(a.modificationDateText()) << '\t' << field(a.description()) << '\t'
                  << field(a.mimeType()) << '\t' << field(sourceOf(a)) << '\n';
        if (folder.empty()) continue;
        // An attachment without data only warns and does not make the exit code 1.
        if (!a.hasData()) {
            std::cerr << "warning: attachment " << (i + 1) << " has no embedded data\n";
            continue;
        }
        try {
            auto path = PdfAttachmentFiles::writeUnique(a, folder);
            std::cout << "  -> " << path.string() << " (" << a.data().size() << " bytes)\n";
        } catch (const PdfException& e) {
            std::cerr << "warning: attachment " << (i + 1) << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

// Registered during static initialisation; the details text goes with the command's --help.
const bool registered = cli::registerCliCommand(
    {"attachments", "FILE [--password PW] [--extract DIR] [--index N]",
     "list the files the document carries, optionally write them into a folder", &runAttachments,
     "one tab-separated line per attachment: index (from 1), file name, size, modification date,\n"
     "description, MIME type, source (\"key K\" of the embedded-files tree, or \"page N annotation\");\n"
     "\"-\" for an empty field. --index N lists (and extracts) only attachment N.\n"
     "--extract DIR writes each attachment's data as DIR/NAME, NAME being the last component of the\n"
     "document's file name (a random 8.3 name when there is none); a name that exists already gets\n"
     "\" (2)\", \" (3)\" ... and nothing is overwritten. Exit 1 when an attachment cannot be written."});

} // namespace
