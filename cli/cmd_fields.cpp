// calvpdf fields FILE [--password PW]: every field of the interactive form by full name, with its
// kind, value, default value, options, flags and widgets (page and rectangle).
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfInteractiveForm.h"

#include <iostream>

namespace {

// Line breaks and tabs of a value shown as \r, \n and \t, so each field stays on one line.
std::string escaped(const std::string& text) {
    // The backslash itself is doubled, so the escaped text can be read back: a value holding a
    // backslash then 'n' prints as "\\n", while a real line break prints as "\n".
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Returns the names of the set flags that apply to the field's kind, joined by commas, in the
// order of the table below. When none apply it returns "-".
std::string flagList(const pdf::PdfFormField& field) {
    namespace F = pdf::PdfFieldFlag;
    static const std::pair<uint32_t, const char*> names[] = {
        {F::ReadOnly, "read-only"},
        {F::Required, "required"},
        {F::NoExport, "no-export"},
        {F::MultiLine, "multi-line"},
        {F::Password, "password"},
        {F::NoToggleToOff, "no-toggle-off"},
        {F::Edit, "editable"},
        {F::Sort, "sorted"},
        {F::FileSelect, "file-select"},
        {F::MultiSelect, "multi-select"},
        {F::DoNotSpellCheck, "no-spell-check"},
        {F::DoNotScroll, "no-scroll"},
        {F::Comb, "comb"},
        {F::RadiosInUnison, "unison"},
        {F::CommitOnSelChange, "commit-on-change"},
    };
    std::string out;
    for (auto& [bit, name] : names) {
        // A flag is named only when its bit is set and the field's kind is one the bit belongs to.
        if (!field.hasFlag(bit)) continue;
        // Bits shared between kinds mean something else elsewhere.
        bool text = field.type == pdf::PdfFormFieldType::Text;
        bool choice =
            field.type == pdf::PdfFormFieldType::ComboBox || field.type == pdf::PdfFormFieldType::ListBox;
        bool button =
            field.type == pdf::PdfFormFieldType::CheckBox || field.type == pdf::PdfFormFieldType::RadioGroup;
        // These bits are named only on text fields.
        if ((bit == F::MultiLine || bit == F::Password || bit == F::FileSelect || bit == F::DoNotScroll ||
             bit == F::Comb) &&
            !text)
            continue;
        // The spell-check bit is shown for both text and choice fields.
        if ((bit == F::DoNotSpellCheck) && !text && !choice) continue;
        // Edit, sort, multi-select and commit-on-change are shown only for combo and list boxes.
        if ((bit == F::Edit || bit == F::Sort || bit == F::MultiSelect || bit == F::CommitOnSelChange) &&
            !choice)
            continue;
        // These two bits are named only on check boxes and radio groups.
        if ((bit == F::NoToggleToOff || bit == F::RadiosInUnison) && !button) continue;
        if (!out.empty()) out += ",";
        out += name;
    }
    return out.empty() ? "-" : out;
}

// Prints one tab-separated line per field, then the form's warnings on standard error. Nothing is
// written to stderr before the fields are listed.
int runFields(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    // The form is built straight from the loaded document; listing changes nothing, so no editor
    // is needed.
    pdf::PdfForm form(document);
    if (form.fields().empty()) {
        std::cout << "no fields\n";
        return 0;
    }
    for (auto* field : form.fields()) {
        std::cout << field->fullName << "\t" << pdf::formFieldTypeName(field->type);
        // A password field hides both its value and, below, its default value.
        if (field->isPassword())
            std::cout << "\tvalue=(hidden)";
        else
            std::cout << "\tvalue=\"" << escaped(field->valueText()) << "\"";
        if (!field->defaultValues().empty() && !field->isPassword())
            std::cout << "\tdefault=\"" << escaped(field->defaultText()) << "\"";
        std::cout << "\tflags=" << flagList(*field);
        // maxlen is printed only when it is positive, so a field without a limit leaves the column
        // out.
        if (field->maxLen > 0) std::cout << "\tmaxlen=" << field->maxLen;
        if (!field->options.empty()) {
            std::cout << "\toptions=";
            // Options are joined by '|'. The shown text follows after '=' only when it differs
            // from the export value: export "fr" with text "France" gives "fr=France", export
            // "yes" with text "yes" gives "yes".
            for (size_t i = 0; i < field->options.size(); ++i) {
                auto& o = field->options[i];
                if (i) std::cout << "|";
                std::cout << escaped(o.exportValue);
                if (o.text != o.exportValue) std::cout << "=" << escaped(o.text);
            }
        }
        // Button states always end with Off, which is appended after the listed states. A button
        // without states shows just "states=Off".
        auto states = field->buttonStates();
        if (field->type == pdf::PdfFormFieldType::CheckBox ||
            field->type == pdf::PdfFormFieldType::RadioGroup) {
            std::cout << "\tstates=";
            for (size_t i = 0; i < states.size(); ++i)
                std::cout << (i ? "|" : "") << states[i];
            std::cout << (states.empty() ? "Off" : "|Off");
        }
        for (auto& w : field->widgets) {
            const auto& r = w.annotation.rect;
            std::cout << "\twidget="
                      << (w.pageIndex >= 0 ? "p" + std::to_string(w.pageIndex + 1) : std::string("-")) << "["
                      << cli::formatCoordinate(r.left) << " " << cli::formatCoordinate(r.bottom) << " "
                      << cli::formatCoordinate(r.right) << " " << cli::formatCoordinate(r.top) << "]";
        }
        std::cout << "\n";
    }
    // Warnings go to stderr after all fields, so standard output holds only field lines.
    for (auto& w : form.warnings())
        std::cerr << "warning: " << w << "\n";
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"fields", "FILE [--password PW]", "print every field of the interactive form", &runFields,
     "one field a line, tab-separated: full name, kind (text, check-box, radio-group, combo-box,\n"
     "list-box, push-button, signature), value=\"...\" (line breaks as \\r\\n; password fields show\n"
     "(hidden)), default=, flags=, maxlen=, options=EXPORT[=TEXT]|..., states= of buttons, and\n"
     "widget=pN[left bottom right top] for each widget"});

} // namespace
