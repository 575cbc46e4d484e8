/*
 * Helpers the subcommands share for reading a file, opening it, choosing pages and saving.
 * readWholeFile feeds openDocument, which takes its password from passwordFromArgs. selectedPages
 * and parsePageList turn -p/--pages into 0-based indices through the engine's range parser, and
 * applySaveForm fills the save options that saveDocument hands to the editor. Engine refusals are
 * rethrown as PdfException messages in the program's terms, and bad arguments become UsageError.
 */
#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfPageRanges.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace cli {

std::string readWholeFile(const std::string& path) {
    // Binary mode keeps the bytes unchanged, and streaming rdbuf into the string copies the whole
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pdf::PdfException("cannot open " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pdf::PdfDocument::PasswordProvider passwordFromArgs(const ParsedArgs& args) {
    // has and value are read separately, so --password given with an empty value still offers the
    // empty string, while no --password offers nothing.
    bool hasPassword = args.has("--password");
    std::string password = args.value("--password");
    return [hasPassword, password](int attempt, std::string& out) {
        // Attempts numbered above 1 are declined, and so is every attempt when --password is
        // absent.
        if (!hasPassword || attempt > 1) return false;
        out = password;
        return true;
    };
}

std::unique_ptr<pdf::PdfDocument> openDocument(const std::string& data, const ParsedArgs& args) {
    auto document = std::make_unique<pdf::PdfDocument>();
    try {
        // Encryption failures are rethrown to the caller. Any other PdfException raised while
        // loading becomes a null result.
        document->loadFromMemory(data, passwordFromArgs(args));
    } catch (const pdf::PdfEncryptionException&) {
        throw;
    } catch (const pdf::PdfException&) {
        return nullptr;
    }
    return document;
}

std::vector<int> parsePageList(const std::string& text, int count) {
    pdf::PdfPageRangesResult ranges = pdf::parsePageRanges(text, count);
    // A range error becomes UsageError, so the message is printed together with the command's
    // usage.
    if (!ranges.ok()) throw UsageError(ranges.error);
    return ranges.pages;
}

std::vector<int> selectedPages(const ParsedArgs& args, int count) {
    // -p wins over --pages, because --pages only serves as -p's default: "-p 2 --pages 5" selects
    // index 1 alone.
    std::string text = args.value("-p", args.value("--pages"));
    if (!text.empty()) return parsePageList(text, count);
    std::vector<int> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(i);
    return pages;
}

void applySaveForm(const ParsedArgs& args, pdf::PdfSaveOptions& options) {
    // Each flag present adds 1, so any two of them give forms = 2 and a UsageError. With none, the
    // options keep what the caller set.
    const int forms = int(args.has("--incremental")) + int(args.has("--object-streams")) +
                      int(args.has("--no-object-streams"));
    if (forms > 1)
        throw UsageError("--incremental, --object-streams and --no-object-streams exclude each other");
    if (args.has("--incremental")) {
        options.mode = pdf::PdfSaveMode::Incremental;
    } else if (args.has("--object-streams") || args.has("--no-object-streams")) {
        options.mode = pdf::PdfSaveMode::Complete;
        options.objectStreams =
            args.has("--object-streams") ? pdf::PdfObjectStreams::On : pdf::PdfObjectStreams::Off;
    }
}

std::string appendObstacleText(pdf::PdfDocumentRepository::AppendObstacle obstacle) {
    using Obstacle = pdf::PdfDocumentRepository::AppendObstacle;
    switch (obstacle) {
    case Obstacle::Repaired:
        return "the file's cross-reference data is damaged and was rebuilt by scanning the file";
    case Obstacle::SectionMisplaced:
        return "a cross-reference section of the file is not where the file says it is";
    case Obstacle::ChainLoops:
        return "the file's chain of cross-reference sections (/Prev) loops";
    case Obstacle::BytesBeforeHeader:
        return "the file has bytes before its %PDF header, which shift its offsets";
    // None, and any value outside the listed ones, give an empty text.
    case Obstacle::None:
        break;
    }
    return {};
}

pdf::PdfSaveResult saveDocument(pdf::PdfDocumentEditor& editor, const std::string& path,
                                const pdf::PdfSaveOptions& options,
                                const pdf::PdfEditorSaveOptions& editing) {
    using Problem = pdf::PdfSaveProblem;
    pdf::PdfSaveResult result;
    try {
        result = editor.save(path, options, editing);
    } catch (const pdf::PdfSaveException& e) {
        // Each listed problem becomes a PdfException that names the program's options. Any other
        // problem reaches the plain rethrow below.
        switch (e.problem()) {
        case Problem::SignedDocument:
            throw pdf::PdfException("the document is signed, and writing it anew would break its signatures: "
                                    "leave out --object-streams / --no-object-streams to append the changes, "
                                    "or give --remove-signatures to drop the signatures");
        case Problem::SecurityNeedsCompleteSave:
            // The advice depends on the requested mode: with --incremental it says to leave that
            // out, otherwise it warns that the complete save breaks signatures.
            throw pdf::PdfException(
                "changing the security needs a complete save" +
                std::string(
                    options.mode == pdf::PdfSaveMode::Incremental
                        ? " (leave out --incremental)"
                        : ", which would break the document's signatures (--remove-signatures drops them)"));
        case Problem::SignedDocumentDamaged:
            throw pdf::PdfException("the document is signed, but the changes cannot be appended because " +
                                    appendObstacleText(editor.document().repository().appendObstacle()) +
                                    "; --remove-signatures writes it anew without its signatures");
        case Problem::ChangeNotPermitted:
            throw pdf::PdfException("the document's certifying signature does not permit this change: " +
                                    e.detail());
        case Problem::PagesWouldBeLost:
            throw pdf::PdfException("nothing was saved: " + e.detail());
        case Problem::NoSuchSignatureField:
            throw pdf::PdfException("--field " + options.signature.fieldName +
                                    ": the document has no signature field of that name");
        case Problem::SignatureFieldSigned:
            throw pdf::PdfException("--field " + options.signature.fieldName +
                                    ": that signature field is signed already");
        }
        throw;
    }
    // The note appears only when an incremental save was asked for, a complete file was written
    // instead, and an obstacle was reported. The result is returned either way.
    if (options.mode == pdf::PdfSaveMode::Incremental && !result.incremental &&
        result.appendObstacle != pdf::PdfDocumentRepository::AppendObstacle::None)
        std::cerr << "note: saved as a complete file, since " << appendObstacleText(result.appendObstacle)
                  << "\n";
    return result;
}

} // namespace cli
