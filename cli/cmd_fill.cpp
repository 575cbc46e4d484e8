// calvpdf fill IN OUT (--data FILE | --set NAME=VALUE ...) [--password PW] [--remove-signatures]:
// sets field values, rebuilds their appearances and saves the document to OUT.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFormData.h"
#include "pdf/model/PdfInteractiveForm.h"

#include <iostream>

namespace {

// Turns a refused set result into a message. Results that are not refusals give an empty string;
// runFill never passes them here.
std::string refusal(pdf::PdfFieldSetResult result, const pdf::PdfFormField& field) {
    switch (result) {
    case pdf::PdfFieldSetResult::ReadOnly:
        return "field is read-only: " + field.fullName;
    case pdf::PdfFieldSetResult::NoSuchState: {
        std::string states;
        for (auto& s : field.buttonStates())
            states += s + ", ";
        return "field " + field.fullName + " has no such state (it has " + states + "Off)";
    }
    case pdf::PdfFieldSetResult::NoSuchOption:
        return "field " + field.fullName + " has no such option";
    case pdf::PdfFieldSetResult::NotAValueField:
        return "field " + field.fullName + " takes no value";
    default:
        return {};
    }
}

int runFill(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "--data", "--set"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected IN and OUT");
    std::vector<std::pair<std::string, std::string>> sets;
    // Every repeated --set is collected in order. The text is split at the first '=', so "a=b=c"
    // sets field "a" to "b=c", while "=x" with an empty name is refused.
    for (auto& [name, value] : parsed.options) {
        if (name != "--set") continue;
        auto eq = value.find('=');
        if (eq == std::string::npos || eq == 0) throw cli::UsageError("--set takes NAME=VALUE");
        sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    }
    bool data = parsed.has("--data");
    // The test is true when both --data and --set are given, or neither, and both cases are
    // refused.
    if (sets.empty() == !data) throw cli::UsageError("give either --data FILE or --set NAME=VALUE");

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    // Changes go through the editor, which is also what is saved.
    pdf::PdfDocumentEditor editor(document);
    pdf::PdfForm& form = editor.form();
    if (!form.hasForm()) throw pdf::PdfException("the document has no form");
    if (!form.fillingAllowed())
        throw pdf::PdfException("the document's permissions do not allow filling in its form");
    if (data) {
        // The data file is read whole; loadFormData works out its format from the content.
        pdf::loadFormData(form, cli::readWholeFile(parsed.value("--data")));
    } else {
        // Every name is checked before anything changes: a bad --set leaves the document alone.
        for (auto& [name, value] : sets)
            if (!form.field(name)) throw pdf::PdfException("no field named " + name);
        // This second pass runs only after every name was found. It sets values in command-line
        // order; Changed and Unchanged both count as success. Any other result throws before the
        // save, so OUT is not written.
        for (auto& [name, value] : sets) {
            auto* field = form.field(name);
            auto result = form.setValue(*field, value);
            if (result != pdf::PdfFieldSetResult::Changed && result != pdf::PdfFieldSetResult::Unchanged)
                throw pdf::PdfException(refusal(result, *field));
        }
    }
    pdf::PdfSaveOptions options;
    // With --remove-signatures, a signed document may lose its signatures on saving; without it,
    // the save options keep them.
    options.allowSignatureRemoval = parsed.has("--remove-signatures");
    // Adds the save form chosen on the command line (incremental or with or without object
    // streams) to the options.
    cli::applySaveForm(parsed, options);
    cli::saveDocument(editor, parsed.positional[1], options);
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"fill",
     "IN OUT (--data FILE.fdf|.xfdf|.xml|.txt | --set NAME=VALUE ...) [--password PW] [--remove-signatures] "
     "[--incremental | --object-streams | --no-object-streams]",
     "set field values (with new appearances) and save", &runFill,
     "  --set NAME=VALUE   a field by full name (see calvpdf fields); check boxes and radio groups\n"
     "                     take a state name or Off, choice fields an option, \\n-free text\n"
     "  --data FILE        form data in FDF, XFDF, XML or tab-separated text (format by content)\n"
     "  --remove-signatures  a signed form is written anew without its signatures; without it the\n"
     "                 values are appended to the signed file and every signature stays valid\n"
     "nothing is saved when a name is unknown or a value is refused (exit 1)"});

} // namespace
