// What the page view knows of one form field widget on a page: where it is, what kind of field it
// belongs to, how its editor looks (font, colours, alignment) and the field's value. The document
// gives these (DocumentSource::pageFormWidgets); the view lays its editors over them.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace viewer {

class InteractiveOperation;

enum class FormFieldKind { Text, CheckBox, RadioButton, ComboBox, ListBox, PushButton, Signature };

struct FormWidget {
    int field = -1;  // the field, as the document numbers its fields
    int widget = -1; // the widget among the field's widgets
    FormFieldKind kind = FormFieldKind::Text;
    QRectF rect;                          // the widget rectangle in the page's default user space
    double borderWidth = 0;               // /BS width in page units
    bool visible = true;                  // neither Hidden nor NoView
    bool readOnly = false;                // the field's read-only flag
    bool multiLine = false;               // text: several lines
    bool password = false;                // text: shown masked
    bool comb = false;                    // text: one character per cell
    bool scrollable = true;               // text: DoNotScroll is off
    bool multiSelect = false;             // list box
    bool editableText = false;            // combo box: takes a typed value of its own (/Edit)
    bool commitOnSelectionChange = false; // combo and list boxes: the value is stored at once
    int maxLength = 0;                    // text: 0 for no limit (UTF-16 code units)
    int alignment = 0;                    // /Q: 0 left, 1 centre, 2 right
    QString fontFamily;                   // the /DA font's family
    bool bold = false, italic = false;
    double fontSize = 0;       // page units; 0 for automatic
    QColor textColor;          // invalid: none given
    QColor backgroundColor;    // invalid: none given
    QString hint;              // the field's alternate name (/TU)
    QString text;              // text: the value (CR LF between lines); combo box: the shown item
    QStringList items;         // combo and list boxes: the display texts, in order
    std::vector<int> selected; // combo and list boxes: the selected items
    int topIndex = 0;          // list box: the first visible item
    bool checked = false;      // check box: checked; radio button: this one is the group's choice
    std::shared_ptr<const InteractiveOperation> operation; // push button: what it runs (may be null)

    bool isEditorKind() const {
        return kind == FormFieldKind::Text || kind == FormFieldKind::ComboBox ||
               kind == FormFieldKind::ListBox;
    }
};

} // namespace viewer
