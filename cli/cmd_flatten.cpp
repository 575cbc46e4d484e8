// calvpdf flatten IN OUT [--field NAME]... [--password PW]: draws the fields' appearances into
// their pages, removes the fields and saves the document to OUT.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfFormFlatten.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfInteractiveForm.h"

#include <iostream>

namespace {

// Flattens the named fields, or the whole form when none are named, then saves through the editor
// and reports counts.
int runFlatten(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "--field"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected IN and OUT");
    std::vector<std::string> names;
    // Repeated --field options are collected in command-line order.
    for (auto& [name, value] : parsed.options)
        if (name == "--field") names.push_back(value);

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    pdf::PdfDocumentEditor editor(document);
    pdf::PdfForm& form = editor.form();
    if (!form.hasForm()) throw pdf::PdfException("the document has no form");
    // Flattening is refused under the same permission as filling in the form.
    if (!form.fillingAllowed())
        throw pdf::PdfException("the document's permissions do not allow changing its form");
    pdf::PdfFlattenResult result;
    // Without --field, flattenForm handles the whole form at once.
    if (names.empty()) {
        result = pdf::flattenForm(form);
    } else {
        // Every name is checked before anything changes.
        std::vector<pdf::PdfFormField*> fields;
        // All names are looked up first; one unknown name throws before flattenFields changes
        // anything, and nothing is saved.
        for (auto& name : names) {
            auto* field = form.field(name);
            if (!field) throw pdf::PdfException("no field named " + name);
            fields.push_back(field);
        }
        result = pdf::flattenFields(form, fields);
    }
    // The save options are set only after flattening, so a refused name above never reaches the
    // save.
    pdf::PdfSaveOptions options;
    options.allowSignatureRemoval = parsed.has("--remove-signatures");
    cli::applySaveForm(parsed, options);
    cli::saveDocument(editor, parsed.positional[1], options);
    // The counts are printed only after saveDocument returns.
    std::cout << result.fieldsRemoved << " fields flattened, " << result.widgetsDrawn << " widgets drawn, "
              << result.widgetsRemoved << " widgets removed\n";
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"flatten",
     "IN OUT [--field NAME]... [--password PW] [--remove-signatures] [--incremental | --object-streams | "
     "--no-object-streams]",
     "draw form fields into their pages, remove the fields and save", &runFlatten,
     "  --field NAME   flatten this field (full name, see calvpdf fields) with its descendants;\n"
     "                 without it every field except signature fields is flattened\n"
     "  --remove-signatures  a signed form is written anew without its signatures; without it the\n"
     "                 changes are appended to the signed file and every signature stays valid\n"
     "hidden widgets are removed without being drawn; nothing is saved when a name is unknown (exit 1)"});

} // namespace
