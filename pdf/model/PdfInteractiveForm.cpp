/*
 * Reads the document's AcroForm field tree into PdfFormField objects, then changes, resets and
 * removes fields and writes each change back into the field dictionaries. The constructor first
 * maps annotations to pages. readField then walks /Fields depth-first, inheriting FT, Ff, DA, Q
 * and MaxLen from parents, giving each field a unique full name and attaching widgets. Terminal
 * fields get their values from readValue. Setters normalise the input, write /V (and /I or /AS)
 * through storeValue, then call changed to rebuild appearances and notify the document. m_all owns
 * every field; the other lists and maps hold raw pointers into it.
 */
#include "pdf/model/PdfInteractiveForm.h"

#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFormText.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>

namespace pdf {

// Gives a fixed lower-case label for each field type; a value outside the listed cases gives
// "unknown".
const char* formFieldTypeName(PdfFormFieldType type) {
    switch (type) {
    case PdfFormFieldType::Node:
        return "node";
    case PdfFormFieldType::PushButton:
        return "push-button";
    case PdfFormFieldType::CheckBox:
        return "check-box";
    case PdfFormFieldType::RadioGroup:
        return "radio-group";
    case PdfFormFieldType::ListBox:
        return "list-box";
    case PdfFormFieldType::ComboBox:
        return "combo-box";
    case PdfFormFieldType::Text:
        return "text";
    case PdfFormFieldType::Signature:
        return "signature";
    default:
        return "unknown";
    }
}

namespace {

// A text value or an array of them as lines.
std::vector<std::string> readLines(const Ref<PdfBase>& value, bool nameToo) {
    std::vector<std::string> out;
    if (!value) return out;
    // A single string is trimmed and then split into lines. Array elements are taken whole,
    // without trimming or splitting, so an element holding a line break stays one entry.
    if (auto s = value->asString()) return formtext::splitLines(formtext::trim(s->text()));
    // Names count only when nameToo is set, which readValue does for buttons, whose /V is a state
    // name; text and choice fields ignore a name value.
    if (auto n = value->asName(); n && nameToo) {
        out.push_back(n->name());
        return out;
    }
    if (auto a = value->asArray())
        for (size_t i = 0; i < a->count(); ++i) {
            auto e = a->get(i);
            if (e && e->asString())
                out.push_back(e->asString()->text());
            else if (e && e->asName() && nameToo)
                out.push_back(e->asName()->name());
        }
    return out;
}

// The single-string form joins the lines with CR LF; the array form gives one string per line.
Ref<PdfBase> textValue(const std::vector<std::string>& lines, bool asArray) {
    if (!asArray) return PdfString::fromText(formtext::joinLines(lines));
    auto array = makeRef<PdfArray>();
    for (auto& line : lines)
        array->add(PdfString::fromText(line));
    return array;
}

} // namespace

// ---- fields and widgets ---------------------------------------------------------------------

std::string PdfFormWidget::onStateName() const {
    // The on state is the first key of the normal appearance dictionary /N that is not Off. With
    // no /AP, no /N, or only Off, "Off" comes back.
    auto& ap = annotation.appearance;
    Ref<PdfDictionary> states = ap ? ap->getDictionary("N") : nullptr;
    if (!states) return "Off";
    for (auto& [key, value] : states->entries())
        if (key != "Off") return key;
    return "Off";
}

bool PdfFormWidget::hasState(const std::string& name) const {
    auto& ap = annotation.appearance;
    Ref<PdfDictionary> states = ap ? ap->getDictionary("N") : nullptr;
    return states && states->contains(name);
}

std::string PdfFormField::valueText() const {
    return formtext::joinLines(m_values);
}
std::string PdfFormField::defaultText() const {
    return formtext::joinLines(m_defaults);
}

std::vector<int> PdfFormField::selectedIndexes() const {
    std::vector<int> out;
    // For each value, the first option whose export value matches case-blind is taken. Values with
    // no matching option are left out, and indexes come in the order of the values, not of the
    // options.
    for (auto& v : m_values)
        for (size_t i = 0; i < options.size(); ++i)
            if (formtext::equalsIgnoringCase(options[i].exportValue, v)) {
                out.push_back(int(i));
                break;
            }
    return out;
}

bool PdfFormField::isChecked() const {
    // Any first value other than empty or "Off" counts as checked, whatever the state is named.
    return !m_values.empty() && !m_values[0].empty() && m_values[0] != "Off";
}

std::vector<std::string> PdfFormField::buttonStates() const {
    std::vector<std::string> out;
    for (auto& w : widgets) {
        std::string s = w.onStateName();
        // Collects each distinct on state in widget order: widgets with on states "A", "B", "A"
        // give {"A","B"}.
        if (s != "Off" && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
}

// ---- reading ----------------------------------------------------------------------------------

PdfForm::PdfForm(PdfDocument& document) : m_document(document) {
    // A missing catalog, /AcroForm or /Fields leaves an empty form. The form-level DA and Q read
    // below are what top-level fields inherit.
    auto* catalog = document.catalog();
    auto root = catalog ? catalog->dictionary() : nullptr;
    m_acroForm = root ? root->getDictionary("AcroForm") : nullptr;
    if (!m_acroForm) return;
    m_defaultAppearance = m_acroForm->getBytes("DA");
    int32_t q = m_acroForm->getInteger("Q", 0);
    // A Q outside 0..2 falls back to 0.
    m_quadding = q >= 0 && q <= 2 ? q : 0;
    auto fields = m_acroForm->getArray("Fields");
    if (!fields) return;

    // Which page each annotation is on, to place the widgets.
    for (int i = 0; i < document.pageCount(); ++i) {
        auto* page = document.page(i);
        auto annots = page ? page->annotations() : nullptr;
        if (!annots) continue;
        for (size_t k = 0; k < annots->count(); ++k) {
            auto& raw = annots->raw(k);
            if (!raw) continue;
            // Indirect annotations are keyed by object number and direct ones by dictionary
            // address; addWidget looks in both maps, in that order.
            if (auto ref = raw->asReference())
                m_pageOfAnnotation.emplace(ref->number(), i);
            else
                m_pageOfDirectAnnotation.emplace(raw.get(), i);
        }
    }
    // The page maps must be built first, because readField calls addWidget, which reads them.
    for (size_t i = 0; i < fields->count(); ++i)
        readField(fields->getDictionary(i), nullptr, 0);
}

PdfForm::~PdfForm() = default;

Ref<PdfDictionary> PdfForm::defaultResources() const {
    return m_acroForm ? m_acroForm->getDictionary("DR") : nullptr;
}

void PdfForm::readField(const Ref<PdfDictionary>& dict, PdfFormField* parent, int depth) {
    if (!dict) return;
    // Depth and total field count are capped, so very deep or very large trees stop with a
    // warning.
    if (depth > kMaxDepth) {
        m_warnings.push_back("field tree deeper than " + std::to_string(kMaxDepth) + " levels cut");
        return;
    }
    if (m_all.size() >= kMaxFields) {
        // Only one "more than" warning is added: the prefix check on the last warning keeps later
        // skipped fields from adding more.
        if (m_warnings.empty() || m_warnings.back().rfind("more than", 0) != 0)
            m_warnings.push_back("more than " + std::to_string(kMaxFields) + " fields: the rest is skipped");
        return;
    }
    // m_visited is keyed on the dictionary address. A dictionary reached a second time through
    // /Kids is skipped, which ends cycles and cuts shared subtrees.
    if (!m_visited.emplace(dict.get(), true).second) {
        m_warnings.push_back("a field is reached twice (a cycle in /Kids); skipped");
        return;
    }
    Ref<PdfBase> kidsValue = dict->get("Kids");
    Ref<PdfArray> kids = kidsValue ? Ref<PdfArray>(kidsValue->asArray()) : nullptr;
    // A /Kids that is neither an array nor null is treated as absent, so the dictionary becomes a
    // leaf with itself as its widget.
    if (kidsValue && !kids && !kidsValue->isNull())
        m_warnings.push_back("/Kids that is no array read as no kids");
    bool named = dict->contains("T");

    // A kid without a name is a widget of its parent (or a group of them).
    if (!named && parent) {
        // An unnamed kid with its own /Kids hands them to the same parent at depth + 1, so nested
        // widget groups all land on the nearest named ancestor.
        if (kids) {
            for (size_t i = 0; i < kids->count(); ++i)
                readField(kids->getDictionary(i), parent, depth + 1);
        } else {
            addWidget(*parent, dict);
        }
        return;
    }

    auto owned = std::make_unique<PdfFormField>();
    PdfFormField& field = *owned;
    field.dictionary = dict;
    field.parent = parent;
    field.partialName = dict->getTextString("T");
    field.alternateName = dict->getTextString("TU");

    // The nearest ancestor with an FT decides the kind, so a kid without FT under a /Btn parent is
    // also a button.
    std::string ft = dict->getName("FT");
    PdfFormField* p = parent;
    for (; ft.empty() && p; p = p->parent)
        ft = p->dictionary->getName("FT");
    // Ff, DA, Q and MaxLen each fall back to the parent's already resolved value. For DA and Q, a
    // top-level field then falls back to the form-level defaults.
    int32_t ff = dict->getInteger("Ff");
    if (ff != kUndefined)
        field.flags = uint32_t(ff);
    else if (parent)
        field.flags = parent->flags;
    field.defaultAppearance = dict->contains("DA") ? dict->getBytes("DA")
                              : parent             ? parent->defaultAppearance
                                                   : m_defaultAppearance;
    int32_t q = dict->getInteger("Q");
    field.quadding = q >= 0 && q <= 2 ? q : parent ? parent->quadding : m_quadding;
    int32_t maxLen = dict->getInteger("MaxLen");
    // A negative MaxLen is clamped to 0, and 0 means no limit for the truncation in readValue and
    // setValues.
    field.maxLen = maxLen != kUndefined ? std::max(0, maxLen) : parent ? parent->maxLen : 0;
    int32_t ti = dict->getInteger("TI", 0);
    // A negative or missing TI becomes 0.
    field.topIndex = ti > 0 ? ti : 0;

    // Ch splits on the Combo flag; Btn checks PushButton first, then Radio. With no FT anywhere in
    // the chain, a dictionary with kids becomes a Node. One with neither makes no field: its
    // unique_ptr is dropped on return, while the dictionary stays marked as visited.
    if (ft == "Tx")
        field.type = PdfFormFieldType::Text;
    else if (ft == "Ch")
        field.type =
            field.hasFlag(PdfFieldFlag::Combo) ? PdfFormFieldType::ComboBox : PdfFormFieldType::ListBox;
    else if (ft == "Btn")
        field.type = field.hasFlag(PdfFieldFlag::PushButton) ? PdfFormFieldType::PushButton
                     : field.hasFlag(PdfFieldFlag::Radio)    ? PdfFormFieldType::RadioGroup
                                                             : PdfFormFieldType::CheckBox;
    else if (ft == "Sig")
        field.type = PdfFormFieldType::Signature;
    else if (kids)
        field.type = PdfFormFieldType::Node;
    else
        return; // neither a kind nor kids: no field

    // Moving the unique_ptr does not move the field, so the reference held in field stays valid
    // for the pointers stored below.
    m_all.push_back(std::move(owned));
    if (!parent)
        m_topLevel.push_back(&field);
    else
        parent->kids.push_back(&field);
    // Registering before the kids are read gives the children the parent's fullName to build on.
    registerName(field);

    if (kids) {
        for (size_t i = 0; i < kids->count(); ++i)
            readField(kids->getDictionary(i), &field, depth + 1);
    } else {
        addWidget(field, dict);
    }
    if (!field.kids.empty()) {
        // Named kids carry the values; this field is an inner node of the tree.
        field.type = PdfFormFieldType::Node;
        // Widgets from unnamed kids are dropped once named kids exist, so widgets stay only on
        // fields that carry values.
        field.widgets.clear();
        return;
    }
    // A Node with no named kids takes no value and is not listed as a terminal.
    if (field.type == PdfFormFieldType::Node) return;
    readValue(field);
    m_terminals.push_back(&field);
}

void PdfForm::registerName(PdfFormField& field) {
    // "addr" under a field whose full name is "person" becomes "person.addr"; a top-level field
    // uses its partial name alone.
    std::string base = field.parent ? field.parent->fullName + "." + field.partialName : field.partialName;
    std::string name = base;
    // Duplicates get " (1)", " (2)", ...; the count of each base name is kept, so a form with many
    // equal names costs no quadratic search.
    int& next = m_nameCounts[base];
    // With "x" registered, a second "x" becomes "x (1)" and a third "x (2)", because next resumes
    // from the count stored for that base name.
    while (m_byName.count(name))
        name = base + " (" + std::to_string(++next) + ")";
    field.fullName = name;
    m_byName.emplace(name, &field);
}

void PdfForm::addWidget(PdfFormField& field, const Ref<PdfDictionary>& dict) {
    PdfFormWidget widget;
    // A dictionary that readCommon rejects adds no widget and is not mapped to the field.
    if (!widget.annotation.readCommon(dict)) return;
    int32_t number = dict->number();
    // The page comes from the indirect-object map, then the direct-object map, then /P matched
    // against page object numbers. If none matches, pageIndex keeps its initial value.
    if (auto it = m_pageOfAnnotation.find(number); number != kUndefined && it != m_pageOfAnnotation.end())
        widget.pageIndex = it->second;
    else if (auto d = m_pageOfDirectAnnotation.find(dict.get()); d != m_pageOfDirectAnnotation.end())
        widget.pageIndex = d->second;
    else if (int32_t pageNumber = dict->getReferenceNumber("P"); pageNumber != kUndefined)
        for (int i = 0; i < m_document.pageCount(); ++i)
            if (auto* page = m_document.page(i); page && page->objectNumber() == pageNumber) {
                widget.pageIndex = i;
                break;
            }
    // Keyed by the widget dictionary's address, which is what fieldOfWidget looks up.
    m_byWidget[dict.get()] = &field;
    field.widgets.push_back(std::move(widget));
}

void PdfForm::readValue(PdfFormField& field) {
    auto& dict = *field.dictionary;
    switch (field.type) {
    case PdfFormFieldType::Text:
        field.m_defaults = readLines(dict.get("DV"), false);
        field.m_values = readLines(dict.get("V"), false);
        // MaxLen applies to the joined value: "ab\r\ncd" with MaxLen 4 keeps "ab\r\n", which
        // splits into {"ab",""}.
        if (field.maxLen > 0) {
            field.m_values = formtext::splitLines(formtext::truncateUtf16(field.valueText(), field.maxLen));
            field.m_defaults =
                formtext::splitLines(formtext::truncateUtf16(field.defaultText(), field.maxLen));
        }
        break;
    case PdfFormFieldType::ComboBox:
    case PdfFormFieldType::ListBox: {
        // Each /Opt entry is either a string, used as both export value and display text, or a
        // pair [export display]. A pair missing its export string uses the display text for both;
        // one missing the display text uses the export value. Other entries are skipped, and at
        // most kMaxFields entries are read.
        if (auto opt = dict.getArray("Opt"))
            for (size_t i = 0; i < opt->count() && i < kMaxFields; ++i) {
                auto e = opt->get(i);
                if (!e) continue;
                if (auto s = e->asString()) {
                    field.options.push_back({s->text(), s->text()});
                } else if (auto a = e->asArray()) {
                    auto first = a->get(0), second = a->get(1);
                    std::string ex = first && first->asString() ? first->asString()->text() : std::string();
                    std::string text = second && second->asString() ? second->asString()->text() : ex;
                    if (!first || !first->asString()) ex = text;
                    field.options.push_back({ex, text});
                }
            }
        field.m_defaults = readLines(dict.get("DV"), false);
        std::vector<std::string> values = readLines(dict.get("V"), false);
        // Only an editable combo box keeps values that match no option. Otherwise each value is
        // replaced by the matching option's export value (case-blind), and unmatched values are
        // dropped.
        bool free = field.type == PdfFormFieldType::ComboBox && field.hasFlag(PdfFieldFlag::Edit);
        if (!free) {
            std::vector<std::string> known;
            for (auto& v : values)
                for (auto& o : field.options)
                    if (formtext::equalsIgnoringCase(o.exportValue, v)) {
                        known.push_back(o.exportValue);
                        break;
                    }
            values = std::move(known);
        }
        // Without MultiSelect, several values read from the file are all dropped here, whereas
        // setValues keeps only the last one.
        if (values.size() > 1 && !field.hasFlag(PdfFieldFlag::MultiSelect)) values.clear();
        field.m_values = std::move(values);
        break;
    }
    case PdfFormFieldType::CheckBox:
    case PdfFormFieldType::RadioGroup:
    case PdfFormFieldType::PushButton: {
        // Buttons accept name values, and only the first value is kept.
        field.m_values = readLines(dict.get("V"), true);
        field.m_defaults = readLines(dict.get("DV"), true);
        if (field.m_values.size() > 1) field.m_values.resize(1);
        // For check boxes and radio groups, /Opt holds one export string per widget, matched by
        // position. Non-string entries become empty strings so later positions still line up with
        // the widgets.
        if (field.type != PdfFormFieldType::PushButton)
            if (auto opt = dict.getArray("Opt"))
                for (size_t i = 0; i < opt->count() && i < kMaxFields; ++i) {
                    auto e = opt->get(i);
                    field.buttonExports.push_back(e && e->asString() ? e->asString()->text() : std::string());
                }
        break;
    }
    default:
        break;
    }
}

PdfFormField* PdfForm::field(const std::string& fullName) const {
    auto it = m_byName.find(fullName);
    return it == m_byName.end() ? nullptr : it->second;
}

// The key is the widget annotation dictionary's address, as stored by addWidget.
PdfFormField* PdfForm::fieldOfWidget(const PdfDictionary* widget) const {
    auto it = m_byWidget.find(widget);
    return it == m_byWidget.end() ? nullptr : it->second;
}

// ---- removing ---------------------------------------------------------------------------------

namespace {

// Drops the entry of the array that is the dictionary (by reference or as a direct object).
void removeFromArray(const Ref<PdfArray>& array, const PdfDictionary* dict) {
    if (!array || !dict) return;
    int32_t number = dict->number();
    // Walks backwards so that removing an entry does not shift the entries still to be checked;
    // every match is removed, not only the first.
    for (size_t i = array->count(); i-- > 0;) {
        auto& raw = array->raw(i);
        if (!raw) continue;
        auto ref = raw->asReference();
        // A reference matches by object number when the dictionary has one; failing that, the
        // reference is resolved and compared by address. A direct entry matches only the very same
        // object.
        bool same = ref ? number != kUndefined && ref->number() == number : raw.get() == dict;
        if (!same && ref) {
            auto resolved = array->getDictionary(i);
            same = resolved && resolved.get() == dict;
        }
        if (same) array->remove(i);
    }
}

} // namespace

// Clears the field and its whole subtree from the name map, the widget map and the terminal list.
// It leaves the tree links and m_all untouched, so the objects stay alive.
void PdfForm::forget(PdfFormField& field) {
    for (auto* kid : field.kids)
        forget(*kid);
    // The name entry is erased only when it points at this very field.
    if (auto it = m_byName.find(field.fullName); it != m_byName.end() && it->second == &field)
        m_byName.erase(it);
    for (auto& w : field.widgets)
        m_byWidget.erase(w.annotation.dictionary.get());
    m_terminals.erase(std::remove(m_terminals.begin(), m_terminals.end(), &field), m_terminals.end());
}

void PdfForm::detach(PdfFormField& field) {
    // Unlinks the field from both the model (parent's kids or m_topLevel) and the file (/Kids or
    // /Fields).
    forget(field);
    if (field.parent) {
        removeFromArray(field.parent->dictionary->getArray("Kids"), field.dictionary.get());
        auto& kids = field.parent->kids;
        kids.erase(std::remove(kids.begin(), kids.end(), &field), kids.end());
    } else {
        removeFromArray(m_acroForm ? m_acroForm->getArray("Fields") : nullptr, field.dictionary.get());
        m_topLevel.erase(std::remove(m_topLevel.begin(), m_topLevel.end(), &field), m_topLevel.end());
    }
}

void PdfForm::removeField(PdfFormField& field) {
    PdfFormField* parent = field.parent;
    detach(field);
    if (!parent) return;
    auto kids = parent->dictionary->getArray("Kids");
    // A parent whose /Kids is now empty or missing is detached as well; the check goes only one
    // level up.
    if (!kids || kids->count() == 0) detach(*parent);
}

// ---- changing ---------------------------------------------------------------------------------

PdfFieldSetResult PdfForm::setValue(PdfFormField& field, const std::string& text, bool ignoreReadOnly) {
    // Line breaks in text become separate lines.
    return setValues(field, formtext::splitLines(text), ignoreReadOnly);
}

PdfFieldSetResult PdfForm::setValues(PdfFormField& field, const std::vector<std::string>& lines,
                                     bool ignoreReadOnly) {
    // Only terminal fields take a value: nodes, push buttons and signatures give NotAValueField
    // and are left unchanged.
    if (!field.isTerminal() || field.type == PdfFormFieldType::PushButton ||
        field.type == PdfFormFieldType::Signature)
        return PdfFieldSetResult::NotAValueField;
    // resetField passes ignoreReadOnly, so defaults are restored on read-only fields too.
    if (field.isReadOnly() && !ignoreReadOnly) return PdfFieldSetResult::ReadOnly;
    // The lines are joined and trimmed once, so outer spaces and blank lines are gone for every
    // field type.
    std::string text = formtext::trim(formtext::joinLines(lines));

    switch (field.type) {
    case PdfFormFieldType::CheckBox:
    case PdfFormFieldType::RadioGroup:
        return setButton(field, text);
    case PdfFormFieldType::Text: {
        if (field.maxLen > 0) text = formtext::truncateUtf16(text, field.maxLen);
        // The current value is trimmed the same way before comparing, so a change only in outer
        // whitespace gives Unchanged and writes nothing.
        if (text == formtext::trim(field.valueText())) return PdfFieldSetResult::Unchanged;
        field.m_values = formtext::splitLines(text);
        break;
    }
    case PdfFormFieldType::ComboBox:
    case PdfFormFieldType::ListBox: {
        bool free = field.type == PdfFormFieldType::ComboBox && field.hasFlag(PdfFieldFlag::Edit);
        std::vector<std::string> values;
        // Each non-empty line matches an option by export value first, then by display text, both
        // case-blind, and is stored as the export value: with option ("US","United States"),
        // "united states" stores "US". Unless the combo box is editable, an unknown line returns
        // NoSuchOption before anything changes.
        for (auto& raw : formtext::splitLines(text)) {
            std::string line = formtext::trim(raw);
            if (line.empty()) continue;
            const PdfChoiceOption* match = nullptr;
            for (auto& o : field.options)
                if (formtext::equalsIgnoringCase(o.exportValue, line)) {
                    match = &o;
                    break;
                }
            if (!match)
                for (auto& o : field.options)
                    if (formtext::equalsIgnoringCase(o.text, line)) {
                        match = &o;
                        break;
                    }
            if (match)
                values.push_back(match->exportValue);
            else if (free)
                values.push_back(line);
            else
                return PdfFieldSetResult::NoSuchOption;
        }
        // Without MultiSelect, only the last of several lines is kept.
        if (values.size() > 1 && !field.hasFlag(PdfFieldFlag::MultiSelect))
            values.erase(values.begin(), values.end() - 1);
        if (values == field.m_values) return PdfFieldSetResult::Unchanged;
        field.m_values = std::move(values);
        break;
    }
    default:
        return PdfFieldSetResult::NotAValueField;
    }
    // storeValue writes the dictionary first; changed then marks the appearance dirty and notifies
    // the document.
    storeValue(field);
    changed(field);
    return PdfFieldSetResult::Changed;
}

PdfFieldSetResult PdfForm::setButton(PdfFormField& field, std::string state) {
    // Empty text and "off" in any case both mean Off.
    if (state.empty() || formtext::equalsIgnoringCase(state, "Off")) state = "Off";
    if (state != "Off") {
        // An export value of /Opt names the state of the widget at its position.
        bool found = false;
        // The /Opt lookup applies only when /Opt has exactly one entry per widget. With exports
        // {"Yes","No"} and widgets whose on states are "0" and "1", "No" becomes state "1".
        // Otherwise the state is matched case-blind against the widgets' on states.
        for (size_t i = 0; i < field.buttonExports.size() && i < field.widgets.size(); ++i)
            if (field.buttonExports[i] == state && field.buttonExports.size() == field.widgets.size()) {
                state = field.widgets[i].onStateName();
                found = true;
                break;
            }
        if (!found)
            for (auto& s : field.buttonStates())
                if (formtext::equalsIgnoringCase(s, state)) {
                    state = s;
                    found = true;
                    break;
                }
        if (!found) return PdfFieldSetResult::NoSuchState;
    }
    std::string current = field.m_values.empty() ? "Off" : field.m_values[0];
    // The comparison is case-blind, so "yes" over a current "Yes" gives Unchanged.
    if (formtext::equalsIgnoringCase(current, state)) return PdfFieldSetResult::Unchanged;
    // Each widget shows the chosen state if its /N has it and Off otherwise; this turns one radio
    // button on and the others off.
    for (auto& w : field.widgets) {
        std::string as = w.hasState(state) ? state : "Off";
        w.annotation.appearanceState = as;
        w.annotation.dictionary->setName("AS", as);
    }
    // /V holds the widget state name, not the /Opt export value.
    field.m_values = {state};
    storeValue(field);
    changed(field);
    return PdfFieldSetResult::Changed;
}

void PdfForm::setChecked(PdfFormField& field, bool checked) {
    // Checking uses the first on state found among the widgets; a field with no on state is set to
    // Off.
    auto states = field.buttonStates();
    setButton(field, checked && !states.empty() ? states.front() : "Off");
}

void PdfForm::storeValue(PdfFormField& field) {
    auto& dict = *field.dictionary;
    if (field.isPassword()) {
        // The secret stays in memory: nothing of it goes into the file.
        dict.remove("V");
        return;
    }
    switch (field.type) {
    case PdfFormFieldType::CheckBox:
    case PdfFormFieldType::RadioGroup:
        if (field.m_values.empty())
            dict.remove("V");
        else
            dict.setName("V", field.m_values[0]);
        break;
    case PdfFormFieldType::ComboBox:
    case PdfFormFieldType::ListBox: {
        // An array is written when several values are selected or MultiSelect is set, and a single
        // string otherwise.
        if (field.m_values.empty())
            dict.remove("V");
        else
            dict.set("V", textValue(field.m_values,
                                    field.m_values.size() > 1 || field.hasFlag(PdfFieldFlag::MultiSelect)));
        // /I lists the selected option indexes in ascending order; values that match no option, as
        // in an editable combo box, add no index.
        auto indexes = field.selectedIndexes();
        if (indexes.empty()) {
            dict.remove("I");
        } else {
            std::sort(indexes.begin(), indexes.end());
            auto array = makeRef<PdfArray>();
            for (int i : indexes)
                array->add(int32_t(i));
            dict.set("I", array);
        }
        break;
    }
    case PdfFormFieldType::Text:
        // One text string, lines joined by CR LF: readers expect a string in a text field's /V.
        if (field.m_values.empty())
            dict.remove("V");
        else
            dict.set("V", textValue(field.m_values, false));
        break;
    default:
        break;
    }
}

void PdfForm::changed(PdfFormField& field) {
    // Without a builder, readers are asked to rebuild appearances through NeedAppearances.
    field.appearanceDirty = true;
    if (m_builder)
        m_builder(field);
    else
        setNeedAppearances(true);
    m_document.notifyChange(unsigned(PdfDocumentChange::Modified) |
                            unsigned(PdfDocumentChange::InteractiveLayer));
}

void PdfForm::setNeedAppearances(bool need) {
    if (!m_acroForm) return;
    if (need)
        m_acroForm->setBoolean("NeedAppearances", true);
    else
        m_acroForm->remove("NeedAppearances");
}

// No security handler, or an owner, means full rights; otherwise either the fill-fields bit or the
// annotations bit is enough.
bool PdfForm::fillingAllowed() const {
    PdfSecurityHandler* security = m_document.securityHandler();
    if (!security || security->isOwner()) return true;
    auto p = security->documentPermissions();
    return (p & permissionBit(PdfDocumentPermission::AllowFillFields)) ||
           (p & permissionBit(PdfDocumentPermission::AllowAddOrModifyTextAnnotations));
}

bool PdfForm::needAppearances() const {
    return m_acroForm && m_acroForm->getBoolean("NeedAppearances");
}

void PdfForm::resetField(PdfFormField& field) {
    if (field.type == PdfFormFieldType::PushButton || !field.isTerminal()) return;
    // A copy, so "Off" can stand in for a missing button default without changing m_defaults.
    std::vector<std::string> defaults = field.m_defaults;
    if (defaults.empty() &&
        (field.type == PdfFormFieldType::CheckBox || field.type == PdfFormFieldType::RadioGroup))
        defaults = {"Off"};
    // A button default that names no widget state falls back to Off.
    if (setValues(field, defaults, true) == PdfFieldSetResult::NoSuchState) setButton(field, "Off");
}

void PdfForm::reset() {
    for (auto* f : m_terminals)
        resetField(*f);
}

void PdfForm::clear() {
    // Unlike reset, clear skips read-only fields and sets Off or empty values instead of the /DV
    // defaults.
    for (auto* f : m_terminals) {
        if (f->isReadOnly()) continue;
        switch (f->type) {
        case PdfFormFieldType::CheckBox:
        case PdfFormFieldType::RadioGroup:
            setButton(*f, "Off");
            break;
        case PdfFormFieldType::Text:
        case PdfFormFieldType::ComboBox:
        case PdfFormFieldType::ListBox:
            // With no lines, a text field loses /V, and a choice field loses its selection along
            // with /V and /I.
            setValues(*f, {});
            break;
        default:
            break;
        }
    }
}

} // namespace pdf
