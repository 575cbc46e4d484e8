// Opening a document for the subcommands: the whole file read once, the password of --password
// offered once (no prompt on the command line).
#pragma once

#include "cli/CliCommand.h"

#include "pdf/document/PdfDocumentEditor.h"
#include "pdf/model/PdfDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace cli {

// Offers the password of --password once; no prompt on the command line.
pdf::PdfDocument::PasswordProvider passwordFromArgs(const ParsedArgs& args);

// The file's bytes; PdfException "cannot open FILE" when it cannot be read.
std::string readWholeFile(const std::string& path);

// Opens the bytes as a document. Null when they are no readable PDF (the caller may fall back
// to a plain scan); a wrong or missing password throws PdfEncryptionException.
std::unique_ptr<pdf::PdfDocument> openDocument(const std::string& data, const ParsedArgs& args);

// "1,3,5-9" (1-based, ranges inclusive, "7-" to the end) into 0-based page indices in order,
// each page once; UsageError for bad lists and pages outside the document.
std::vector<int> parsePageList(const std::string& text, int count);

// The pages of -p/--pages (parsePageList), or every page of the document when neither is given.
std::vector<int> selectedPages(const ParsedArgs& args, int count);

// --incremental, --object-streams and --no-object-streams (one at most) into the options.
void applySaveForm(const ParsedArgs& args, pdf::PdfSaveOptions& options);

// Saves through the engine and words what it reports in calvpdf's terms: a refusal becomes a
// PdfException naming calvpdf's options; a requested --incremental written completely says why
// on stderr.
pdf::PdfSaveResult saveDocument(pdf::PdfDocumentEditor& editor, const std::string& path,
                                const pdf::PdfSaveOptions& options,
                                const pdf::PdfEditorSaveOptions& editing = {});

// Why a revision could not be appended to the file, in calvpdf's words.
std::string appendObstacleText(pdf::PdfDocumentRepository::AppendObstacle obstacle);

} // namespace cli
