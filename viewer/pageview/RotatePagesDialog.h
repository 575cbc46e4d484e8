#pragma once

// The rotate-pages dialog: the angle, which pages (all, the selected thumbnails, the current one,
// or typed numbers and ranges), and the odd / even and portrait / landscape filters.

#include "viewer/base/DocumentSource.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace viewer {

class RotatePagesDialog : public QDialog {
    Q_OBJECT
public:
    // selectedPageNumbers: the thumbnails' selection, 1-based.
    RotatePagesDialog(DocumentSource& document, std::vector<int> selectedPageNumbers,
                      QWidget* parent = nullptr);

    // Page numbers and ranges as typed ("1,3,5-12"; spaces ignored) as 1-based numbers in the
    // order given, each once. Empty when the text is empty, when a part is neither a number nor
    // a rising range, or when a number lies outside 1 ... pageCount: the bounds are checked
    // before a range is expanded, so "1-2000000000" costs nothing.
    static std::vector<int> parsePageRanges(const QString& text, int pageCount);

    // 0-based pages OK turns, in order; the angle (90, -90 or 180).
    const std::vector<int>& pagesToRotate() const { return m_pagesToRotate; }
    int angle() const;

    QComboBox* rotationBox() const { return m_rotation; }
    QRadioButton* allPages() const { return m_all; }
    QRadioButton* selectedPages() const { return m_selected; }
    QRadioButton* currentPage() const { return m_current; }
    QRadioButton* customPages() const { return m_custom; }
    QLineEdit* pageRangesEdit() const { return m_ranges; }
    QComboBox* pageNumbersBox() const { return m_numbers; }
    QComboBox* orientationBox() const { return m_orientation; }
    QGroupBox* pageSubsetGroup() const { return m_subset; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* errorLabel() const { return m_error; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    DocumentSource& m_document;
    std::vector<int> m_selectedPageNumbers;
    std::vector<int> m_pagesToRotate;
    QComboBox* m_rotation = nullptr;
    QGroupBox* m_range = nullptr;
    QRadioButton *m_all = nullptr, *m_selected = nullptr, *m_current = nullptr, *m_custom = nullptr;
    QLineEdit* m_ranges = nullptr;
    QLabel* m_error = nullptr;
    QGroupBox* m_subset = nullptr;
    QComboBox* m_numbers = nullptr;
    QComboBox* m_orientation = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace viewer
