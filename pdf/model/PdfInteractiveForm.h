// The interactive form of a document (ISO 32000-1 §12.7): the field tree under the catalog's
// /AcroForm, each terminal field with its kind, flags, value, default value, options and widgets,
// and the changes a user makes (set, reset, clear), written straight into the field dictionaries
// so that the document writer saves them.
//
// Fields are addressed by full name ("a.b.c"). Two fields with the same full name are told apart
// by a suffix: the second is "name (1)", the third "name (2)".
//
// Password fields keep their value in memory only: it is never stored in /V (nor exported).
#pragma once

#include "pdf/model/PdfAnnotation.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdf {

class PdfDocument;

enum class PdfFormFieldType {
    Unknown,
    Node,
    PushButton,
    CheckBox,
    RadioGroup,
    ListBox,
    ComboBox,
    Text,
    Signature
};

// "text", "check-box", ... as calvpdf prints them.
const char* formFieldTypeName(PdfFormFieldType type);

// /Ff bits (ISO 32000-1 Tables 221, 226, 228, 230).
namespace PdfFieldFlag {
inline constexpr uint32_t ReadOnly = 0x1;
inline constexpr uint32_t Required = 0x2;
inline constexpr uint32_t NoExport = 0x4;
inline constexpr uint32_t MultiLine = 0x1000;
inline constexpr uint32_t Password = 0x2000;
inline constexpr uint32_t NoToggleToOff = 0x4000;
inline constexpr uint32_t Radio = 0x8000;
inline constexpr uint32_t PushButton = 0x10000;
inline constexpr uint32_t Combo = 0x20000;
inline constexpr uint32_t Edit = 0x40000;
inline constexpr uint32_t Sort = 0x80000;
inline constexpr uint32_t FileSelect = 0x100000;
inline constexpr uint32_t MultiSelect = 0x200000;
inline constexpr uint32_t DoNotSpellCheck = 0x400000;
inline constexpr uint32_t DoNotScroll = 0x800000;
inline constexpr uint32_t Comb = 0x1000000;
inline constexpr uint32_t RadiosInUnison = 0x2000000;
inline constexpr uint32_t CommitOnSelChange = 0x4000000;
} // namespace PdfFieldFlag

struct PdfChoiceOption {
    std::string exportValue; // UTF-8
    std::string text;        // display text, UTF-8
};

struct PdfFormWidget {
    PdfAnnotation annotation; // rectangle, flags, dictionary, appearance and state
    int pageIndex = -1;       // -1 when the widget is on no page
    // The name of its normal appearance states that is not "Off" ("Off" when it has none).
    std::string onStateName() const;
    bool hasState(const std::string& name) const;
};

class PdfFormField {
public:
    PdfFormFieldType type = PdfFormFieldType::Unknown;
    std::string fullName;          // unique in the form (duplicates carry " (1)", ...)
    std::string partialName;       // /T
    std::string alternateName;     // /TU
    uint32_t flags = 0;            // effective /Ff (own, else inherited)
    int32_t maxLen = 0;            // /MaxLen (text fields), 0 when none
    int quadding = 0;              // /Q: 0 left, 1 centred, 2 right
    std::string defaultAppearance; // /DA of the field, its ancestors or the form
    Ref<PdfDictionary> dictionary;
    PdfFormField* parent = nullptr;
    std::vector<PdfFormField*> kids; // named kids (fields of their own)
    std::vector<PdfFormWidget> widgets;
    std::vector<PdfChoiceOption> options;   // /Opt of choice fields
    std::vector<std::string> buttonExports; // /Opt of check boxes and radio groups, one per widget
    int topIndex = 0;                       // /TI

    bool hasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    bool isReadOnly() const { return hasFlag(PdfFieldFlag::ReadOnly); }
    bool isPassword() const { return type == PdfFormFieldType::Text && hasFlag(PdfFieldFlag::Password); }
    bool isTerminal() const { return type != PdfFormFieldType::Node && type != PdfFormFieldType::Unknown; }

    // The value as lines (text: one line per line; choice: the selected export values; buttons:
    // the state name, "Off" when none).
    const std::vector<std::string>& values() const { return m_values; }
    const std::vector<std::string>& defaultValues() const { return m_defaults; }
    // The lines joined with CR LF.
    std::string valueText() const;
    std::string defaultText() const;
    // Indexes into options of the selected values (choice fields).
    std::vector<int> selectedIndexes() const;
    // The check box is checked / the state of a radio group (empty when off).
    bool isChecked() const;
    // The states a button can take besides "Off" (on-state names of its widgets, in order).
    std::vector<std::string> buttonStates() const;

    // A value rebuild is pending for the widgets (set by every change, cleared by the builder).
    bool appearanceDirty = false;

private:
    friend class PdfForm;
    std::vector<std::string> m_values;
    std::vector<std::string> m_defaults;
};

// Why a value was not taken.
enum class PdfFieldSetResult { Changed, Unchanged, ReadOnly, NoSuchState, NoSuchOption, NotAValueField };

class PdfForm {
public:
    // Bounds on hostile field trees.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxFields = 200000;

    // Reads the document's form; a document without /AcroForm gives an empty form.
    explicit PdfForm(PdfDocument& document);
    ~PdfForm();
    PdfForm(const PdfForm&) = delete;
    PdfForm& operator=(const PdfForm&) = delete;

    bool hasForm() const { return m_acroForm != nullptr; }
    Ref<PdfDictionary> acroForm() const { return m_acroForm; }
    PdfDocument& document() const { return m_document; }
    // /DA and /Q of the form; /DR.
    const std::string& defaultAppearance() const { return m_defaultAppearance; }
    Ref<PdfDictionary> defaultResources() const;

    // Every field with a value (terminal fields), in tree order (breadth-first, /Fields order).
    const std::vector<PdfFormField*>& fields() const { return m_terminals; }
    // Top-level fields, in /Fields order (nodes included).
    const std::vector<PdfFormField*>& topLevel() const { return m_topLevel; }
    PdfFormField* field(const std::string& fullName) const;
    // The field a widget annotation belongs to (by its dictionary); null when none.
    PdfFormField* fieldOfWidget(const PdfDictionary* widget) const;

    // Sets the value from text (check boxes and radio groups: a state name or an /Opt export
    // value, "Off" or empty for off; choice fields: an export value or display text, lines for
    // multi-select). The text is trimmed and cut to MaxLen. ignoreReadOnly is for imports and
    // resets, which a read-only flag does not stop.
    PdfFieldSetResult setValue(PdfFormField& field, const std::string& text, bool ignoreReadOnly = false);
    PdfFieldSetResult setValues(PdfFormField& field, const std::vector<std::string>& lines,
                                bool ignoreReadOnly = false);
    void setChecked(PdfFormField& field, bool checked);
    // Every field back to its default value; every editable field emptied.
    void reset();
    void clear();
    void resetField(PdfFormField& field);

    // Takes the field out of the tree: it leaves its parent's /Kids (or the form's /Fields) and
    // the form's lists with its descendants; a parent left without kids goes the same way (one
    // level). Its widgets stay on their pages: whoever removes a field removes those first.
    void removeField(PdfFormField& field);

    // Called after every value change with the changed field (the appearance builders install
    // themselves here). Without a builder the form asks viewers to rebuild (/NeedAppearances).
    void setAppearanceBuilder(std::function<void(PdfFormField&)> builder) { m_builder = std::move(builder); }
    // Sets /NeedAppearances on the form (a builder could not draw a value).
    void setNeedAppearances(bool need);
    bool needAppearances() const;

    // Whether the document's permissions let a user fill in its fields (form filling, or adding
    // and changing annotations, or the owner password).
    bool fillingAllowed() const;

    // Messages about parts of the tree that were skipped (cycles, bad /Kids), for tools.
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    void readField(const Ref<PdfDictionary>& dict, PdfFormField* parent, int depth);
    void readValue(PdfFormField& field);
    void addWidget(PdfFormField& field, const Ref<PdfDictionary>& dict);
    void registerName(PdfFormField& field);
    void storeValue(PdfFormField& field);
    void changed(PdfFormField& field);
    PdfFieldSetResult setButton(PdfFormField& field, std::string state);
    void detach(PdfFormField& field);
    void forget(PdfFormField& field);

    PdfDocument& m_document;
    Ref<PdfDictionary> m_acroForm;
    std::string m_defaultAppearance;
    int m_quadding = 0;
    std::vector<std::unique_ptr<PdfFormField>> m_all;
    std::vector<PdfFormField*> m_topLevel;
    std::vector<PdfFormField*> m_terminals;
    std::unordered_map<std::string, PdfFormField*> m_byName;
    std::unordered_map<std::string, int> m_nameCounts;
    std::unordered_map<const PdfBase*, PdfFormField*> m_byWidget;
    std::unordered_map<const PdfBase*, bool> m_visited;
    std::unordered_map<int32_t, int> m_pageOfAnnotation;
    std::unordered_map<const PdfBase*, int> m_pageOfDirectAnnotation;
    std::function<void(PdfFormField&)> m_builder;
    std::vector<std::string> m_warnings;
};

} // namespace pdf
