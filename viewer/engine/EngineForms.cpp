/*
 * Turns the document's interactive form into the viewer's terms and applies the viewer's edits
 * back to it. pageWidgets reads each field widget on a page into a FormWidget, whose field and
 * widget members are indexes into form().fields() and the field's widgets. setText, toggle and
 * setSelection take those same indexes back and write through the editor's form, returning true
 * only when a value or the list's scroll position changed. The export, import and reset commands
 * report failures by throwing DocumentError. All state lives in the editor and document passed to
 * the constructor.
 */
#include "viewer/engine/EngineForms.h"
#include "viewer/base/DocumentError.h"
#include "viewer/engine/EngineOperation.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfOutputStream.h"
#include "pdf/base/PdfSafeFile.h"
#include "pdf/document/PdfDocumentEditor.h"
#include "pdf/graphics/PdfFieldAppearance.h"
#include "pdf/model/PdfAction.h"
#include "pdf/model/PdfAnnotation.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFormData.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "pdf/model/PdfNavigationStore.h"
#include "pdf/model/PdfPage.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <sstream>

namespace viewer {

namespace {

// Maps an annotation colour array to a QColor by its length: 1 is gray, 3 is RGB and 4 is CMYK.
// Each component is clamped to 0..1, and a missing entry reads as 0. A null array or any other
// length gives an invalid QColor, e.g. a /BG of [] yields no background colour.
QColor colorOfArray(const pdf::Ref<pdf::PdfArray>& color) {
    if (!color) return {};
    auto c = [&](size_t i) { return std::clamp(color->getDouble(i, 0), 0.0, 1.0); };
    switch (color->count()) {
    case 1:
        return QColor::fromRgbF(float(c(0)), float(c(0)), float(c(0)));
    case 3:
        return QColor::fromRgbF(float(c(0)), float(c(1)), float(c(2)));
    case 4:
        return QColor::fromCmykF(float(c(0)), float(c(1)), float(c(2)), float(c(3)));
    default:
        return {};
    }
}

// "0 g", "1 0 0 rg", "0 0 0 1 k" as a colour.
QColor colorOfOperator(const std::string& op) {
    // Reads numbers until the first word that is not one, which is left in word as the operator.
    // For "1 0 0 rg", v is {1,0,0} and word is "rg". If every word is numeric, word ends as the
    // last number, so no branch matches.
    std::istringstream in(op);
    std::vector<double> v;
    std::string word;
    while (in >> word) {
        try {
            v.push_back(std::stod(word));
        } catch (...) {
            break;
        }
    }
    auto c = [&](size_t i) { return float(std::clamp(v[i], 0.0, 1.0)); };
    if (word == "g" && v.size() == 1) return QColor::fromRgbF(c(0), c(0), c(0));
    if (word == "rg" && v.size() == 3) return QColor::fromRgbF(c(0), c(1), c(2));
    if (word == "k" && v.size() == 4) return QColor::fromCmykF(c(0), c(1), c(2), c(3));
    return {};
}

// The family of a /BaseFont for the editor: subset tag and style suffixes removed, the standard
// names as families.
void fontFamilyOf(std::string base, FormWidget& widget) {
    // A subset tag is six characters and a '+', e.g. "ABCDEF+Arial-BoldMT" becomes "Arial-BoldMT".
    // It then sets bold, cuts at '-' to "Arial" and maps that to "Helvetica".
    if (base.size() > 7 && base[6] == '+') base = base.substr(7);
    auto has = [&](const char* part) { return base.find(part) != std::string::npos; };
    widget.bold = has("Bold") || has("bold");
    widget.italic = has("Italic") || has("Oblique") || has("italic");
    // With neither ',' nor '-', cut is npos and substr keeps the whole name as the family.
    const size_t cut = base.find_first_of(",-");
    std::string family = base.substr(0, cut);
    if (family == "Times" || family == "TimesNewRoman" || family == "TimesNewRomanPS") family = "Times";
    if (family == "Helv" || family == "Arial" || family == "ArialMT") family = "Helvetica";
    if (family == "Cour" || family == "CourierNew") family = "Courier";
    widget.fontFamily = QString::fromStdString(family);
}

DocumentError formError(const char* message) {
    return DocumentError(message);
}

} // namespace

EngineForm::EngineForm(pdf::PdfDocumentEditor& editor) : m_editor(editor), m_document(editor.document()) {}
EngineForm::~EngineForm() = default;

pdf::PdfForm& EngineForm::form() {
    return m_editor.form();
}

// Any index outside fields() gives null, so every public call with a stale or negative index
// returns false or empty.
pdf::PdfFormField* EngineForm::field(int index) {
    const auto& fields = form().fields();
    return index >= 0 && size_t(index) < fields.size() ? fields[size_t(index)] : nullptr;
}

bool EngineForm::fillingAllowed() {
    return form().fillingAllowed();
}

// A field counts as editable only if it is not read-only and the document allows filling.
bool EngineForm::editable(const pdf::PdfFormField& f) {
    return !f.isReadOnly() && fillingAllowed();
}

std::vector<FormWidget> EngineForm::pageWidgets(int pageIndex) {
    std::vector<FormWidget> out;
    pdf::PdfPage* page = m_document.page(pageIndex);
    if (!page) return out;
    pdf::PdfForm& f = form();
    // The page's annotation order decides the widgets' order.
    std::map<const pdf::PdfDictionary*, size_t> order;
    // Keyed by dictionary address, so a widget is found on this page only if its annotation
    // dictionary is the same object listed in the page's /Annots.
    if (pdf::Ref<pdf::PdfArray> annots = page->annotations())
        for (size_t i = 0; i < annots->count(); ++i)
            if (pdf::Ref<pdf::PdfDictionary> a = annots->getDictionary(i)) order.emplace(a.get(), i);
    std::vector<std::pair<size_t, FormWidget>> found;
    const auto& fields = f.fields();
    for (size_t fi = 0; fi < fields.size(); ++fi) {
        const pdf::PdfFormField& field = *fields[fi];
        for (size_t wi = 0; wi < field.widgets.size(); ++wi) {
            const pdf::PdfFormWidget& w = field.widgets[wi];
            auto position = order.find(w.annotation.dictionary.get());
            // Widgets of fields whose annotations belong to other pages are skipped here.
            if (position == order.end()) continue;
            FormWidget widget;
            widget.field = int(fi);
            widget.widget = int(wi);
            switch (field.type) {
            case pdf::PdfFormFieldType::Text:
                widget.kind = FormFieldKind::Text;
                break;
            case pdf::PdfFormFieldType::CheckBox:
                widget.kind = FormFieldKind::CheckBox;
                break;
            case pdf::PdfFormFieldType::RadioGroup:
                widget.kind = FormFieldKind::RadioButton;
                break;
            case pdf::PdfFormFieldType::ComboBox:
                widget.kind = FormFieldKind::ComboBox;
                break;
            case pdf::PdfFormFieldType::ListBox:
                widget.kind = FormFieldKind::ListBox;
                break;
            case pdf::PdfFormFieldType::PushButton:
                widget.kind = FormFieldKind::PushButton;
                break;
            // Every other field type, including signatures, is shown as a signature widget.
            default:
                widget.kind = FormFieldKind::Signature;
                break;
            }
            const pdf::PdfRectangle& r = w.annotation.rect;
            // The annotation rectangle may list its corners in any order; taking min and max gives
            // a positive width and height.
            widget.rect = QRectF(QPointF(std::min(r.left, r.right), std::min(r.bottom, r.top)),
                                 QPointF(std::max(r.left, r.right), std::max(r.bottom, r.top)));
            const pdf::PdfDictionary& dict = *w.annotation.dictionary;
            // /BS /W takes precedence and defaults to 1 when absent. Only without /BS is the third
            // entry of /Border used, defaulting to 0.
            if (pdf::Ref<pdf::PdfDictionary> bs = dict.getDictionary("BS"))
                widget.borderWidth = bs->getDouble("W", 1);
            else if (pdf::Ref<pdf::PdfArray> border = dict.getArray("Border"))
                widget.borderWidth = border->getDouble(2, 0);
            // A NaN, infinite or negative width from the file becomes 0.
            if (!std::isfinite(widget.borderWidth) || widget.borderWidth < 0) widget.borderWidth = 0;
            widget.visible = !w.annotation.hasFlag(pdf::PdfAnnotation::Hidden) &&
                             !w.annotation.hasFlag(pdf::PdfAnnotation::NoView);
            widget.readOnly = field.isReadOnly();
            widget.multiLine = field.hasFlag(pdf::PdfFieldFlag::MultiLine);
            widget.password = field.isPassword();
            // Comb layout is shown only for single-line fields with a positive max length, because
            // it divides the width into maxLen cells.
            widget.comb = field.hasFlag(pdf::PdfFieldFlag::Comb) && field.maxLen > 0 && !widget.multiLine;
            widget.scrollable = !field.hasFlag(pdf::PdfFieldFlag::DoNotScroll);
            widget.multiSelect = field.hasFlag(pdf::PdfFieldFlag::MultiSelect);
            widget.editableText =
                field.type == pdf::PdfFormFieldType::ComboBox && field.hasFlag(pdf::PdfFieldFlag::Edit);
            widget.commitOnSelectionChange = field.hasFlag(pdf::PdfFieldFlag::CommitOnSelChange);
            widget.maxLength = field.type == pdf::PdfFormFieldType::Text ? std::max(0, int(field.maxLen)) : 0;
            // Quadding outside 0..2 is clamped, e.g. 5 becomes 2 (right-aligned).
            widget.alignment = std::clamp(field.quadding, 0, 2);
            const pdf::PdfDefaultAppearance da = pdf::PdfDefaultAppearance::parse(field.defaultAppearance);
            widget.fontSize = da.fontSize;
            widget.textColor = colorOfOperator(da.colorOperator);
            // The font name from /DA is looked up in the form's default resources. If any level is
            // missing, the family falls back to Helvetica.
            std::string base = "Helvetica";
            if (pdf::Ref<pdf::PdfDictionary> dr = f.defaultResources())
                if (pdf::Ref<pdf::PdfDictionary> fonts = dr->getDictionary("Font"))
                    if (pdf::Ref<pdf::PdfDictionary> font = fonts->getDictionary(da.fontName))
                        base = font->getName("BaseFont", base);
            fontFamilyOf(base, widget);
            if (pdf::Ref<pdf::PdfDictionary> mk = dict.getDictionary("MK"))
                widget.backgroundColor = colorOfArray(mk->getArray("BG"));
            widget.hint = QString::fromStdString(field.alternateName);
            for (const auto& option : field.options)
                widget.items << QString::fromStdString(option.text);
            widget.selected = field.selectedIndexes();
            widget.topIndex = std::max(0, field.topIndex);
            if (field.type == pdf::PdfFormFieldType::Text) {
                widget.text = QString::fromStdString(field.valueText());
            } else if (field.type == pdf::PdfFormFieldType::ComboBox) {
                // The text of the first selected item is shown. Failing that, the first stored
                // value is used, which covers an edit combo holding a typed value that matches no
                // item.
                if (!widget.selected.empty())
                    widget.text = widget.items.value(widget.selected.front());
                else if (!field.values().empty())
                    widget.text = QString::fromStdString(field.values().front());
            } else if (field.type == pdf::PdfFormFieldType::CheckBox ||
                       field.type == pdf::PdfFormFieldType::RadioGroup) {
                // A missing value reads as "Off" (unchecked). For a radio group only the widget
                // whose on-state name equals the field's value is shown checked, e.g. value "B"
                // checks just the widget whose on-state is "B".
                const std::string state = field.values().empty() ? "Off" : field.values().front();
                widget.checked = state != "Off" &&
                                 (field.type == pdf::PdfFormFieldType::CheckBox ? field.isChecked()
                                                                                : w.onStateName() == state);
            } else if (field.type == pdf::PdfFormFieldType::PushButton) {
                pdf::PdfNavigationStore& store = pdf::PdfNavigationStore::of(m_document);
                pdf::PdfInteractiveOperation operation;
                operation.store = &store;
                // A broken /A action is swallowed. The operation then keeps its default action,
                // and wrapEngineOperation returns null for it if it is not valid.
                try {
                    operation.action = store.action(dict, "A");
                } catch (const pdf::PdfException&) {
                } catch (const pdf::PdfAbortException&) {
                }
                widget.operation = wrapEngineOperation(operation);
            }
            found.emplace_back(position->second, std::move(widget));
        }
    }
    // The stable sort orders widgets by their /Annots position. Entries with equal positions keep
    // the field order in which they were found.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(found.size());
    for (auto& entry : found)
        out.push_back(std::move(entry.second));
    return out;
}

bool EngineForm::setText(int index, const QString& text) {
    pdf::PdfFormField* f = field(index);
    if (!f || !editable(*f)) return false;
    // Combo boxes store an item's export value, not its shown text, so the typed text is matched
    // against item texts first.
    if (f->type == pdf::PdfFormFieldType::ComboBox) {
        // The item whose text equals the editor's; a text that is no item leaves no selection,
        // unless the field takes values of its own.
        const std::string typed = text.toStdString();
        for (const auto& option : f->options)
            if (option.text == typed)
                return form().setValues(*f, {option.exportValue}) == pdf::PdfFieldSetResult::Changed;
        if (f->hasFlag(pdf::PdfFieldFlag::Edit) && !typed.empty())
            return form().setValues(*f, {typed}) == pdf::PdfFieldSetResult::Changed;
        // Unmatched text, or empty text, clears the selection.
        return form().setValues(*f, {}) == pdf::PdfFieldSetResult::Changed;
    }
    // Only text fields and combo boxes take text; every other kind returns false.
    if (f->type != pdf::PdfFormFieldType::Text) return false;
    return form().setValue(*f, text.toStdString()) == pdf::PdfFieldSetResult::Changed;
}

bool EngineForm::toggle(int index, int widget) {
    pdf::PdfFormField* f = field(index);
    if (!f || !editable(*f) || widget < 0 || size_t(widget) >= f->widgets.size()) return false;
    // The clicked widget's on-state name is the value written, so one widget of a group picks its
    // own state.
    const std::string on = f->widgets[size_t(widget)].onStateName();
    if (f->type == pdf::PdfFormFieldType::CheckBox) {
        // Toggling flips the box: a checked box is set to "Off", and an unchecked one is set to
        // this widget's on state.
        const std::string state = f->isChecked() ? "Off" : on;
        return form().setValue(*f, state) == pdf::PdfFieldSetResult::Changed;
    }
    if (f->type == pdf::PdfFormFieldType::RadioGroup) {
        // A radio widget without a real on state cannot be selected. Clicking a radio never sets
        // the group to "Off".
        if (on == "Off") return false;
        return form().setValue(*f, on) == pdf::PdfFieldSetResult::Changed;
    }
    return false;
}

bool EngineForm::setSelection(int index, int topIndex, const std::vector<int>& selected) {
    pdf::PdfFormField* f = field(index);
    if (!f || !editable(*f) ||
        (f->type != pdf::PdfFormFieldType::ListBox && f->type != pdf::PdfFormFieldType::ComboBox))
        return false;
    std::vector<std::string> values;
    // Indexes outside the option list are dropped without error, e.g. {1, 7} with 3 options
    // selects only option 1.
    for (int i : selected)
        if (i >= 0 && size_t(i) < f->options.size()) values.push_back(f->options[size_t(i)].exportValue);
    bool changed = false;
    // The top index is clamped to the last option, e.g. 9 with 5 options gives 4. With no options
    // the upper bound is max(0,-1)=0, so the result is 0.
    const int top = std::clamp(topIndex, 0, std::max(0, int(f->options.size()) - 1));
    // Only list boxes keep a scroll position. /TI is written only when it is non-zero, and removed
    // otherwise.
    if (f->type == pdf::PdfFormFieldType::ListBox && top != f->topIndex) {
        f->topIndex = top;
        if (top > 0)
            f->dictionary->setInteger("TI", top);
        else
            f->dictionary->remove("TI");
        changed = true;
    }
    // The values are set even when only the top index moved. A Changed result alone reports true.
    const pdf::PdfFieldSetResult result = form().setValues(*f, values);
    if (result == pdf::PdfFieldSetResult::Changed) return true;
    // When the values are unchanged but the scroll position moved, the appearance is rebuilt here
    // and the document is marked modified.
    if (changed) {
        // Only the first visible item moved: the appearance shows other items.
        pdf::buildFieldAppearance(form(), *f);
        m_document.notifyChange(unsigned(pdf::PdfDocumentChange::Modified));
    }
    return changed;
}

// Returns each page holding one of the field's widgets, once, in first-seen order. Widgets with a
// negative page index are left out.
std::vector<int> EngineForm::pages(int index) {
    std::vector<int> out;
    if (pdf::PdfFormField* f = field(index))
        for (const auto& w : f->widgets)
            if (w.pageIndex >= 0 && std::find(out.begin(), out.end(), w.pageIndex) == out.end())
                out.push_back(w.pageIndex);
    return out;
}

// True as soon as any field is not a signature.
bool EngineForm::hasDataFields() {
    for (const pdf::PdfFormField* f : form().fields())
        if (f->type != pdf::PdfFormFieldType::Signature) return true;
    return false;
}

void EngineForm::exportData(const QString& path, const QString& format) {
    const std::string target = QFile::encodeName(path).toStdString();
    try {
        // Without an explicit format the target path's extension selects it. A given format such
        // as "xfdf" is turned into ".xfdf" and resolved the same way.
        const pdf::PdfFormDataFormat written = pdf::formDataFormatForPath(
            format.isEmpty() ? target : "." + QFile::encodeName(format).toStdString());
        const std::string data = pdf::saveFormData(form(), written);
        // The data is fully serialised before the file is opened, so an error in saveFormData
        // leaves the target untouched.
        pdf::writeFileSafely(target, [&](pdf::PdfOutputStream& stream) { stream.write(data); });
    } catch (const pdf::PdfException& error) {
        throw DocumentError(error.what());
    }
}

void EngineForm::importData(const QString& path) {
    if (!fillingAllowed()) throw formError("The document does not allow filling in its form.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw DocumentError(file.errorString().toStdString());
    // Larger data is refused by the reader anyway; it is not read into memory first.
    constexpr qint64 kLimit = qint64(32) << 20;
    if (file.size() > kLimit) throw formError(pdf::kFormDataReadError);
    const QByteArray bytes = file.readAll();
    try {
        pdf::loadFormData(form(), std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const pdf::PdfException& error) {
        throw DocumentError(error.what());
    } catch (const pdf::PdfAbortException&) {
        throw formError(pdf::kFormDataReadError);
    }
}

// Like importData, reset throws rather than returning false when filling is not allowed.
void EngineForm::reset() {
    if (!fillingAllowed()) throw formError("The document does not allow filling in its form.");
    form().reset();
}

} // namespace viewer
