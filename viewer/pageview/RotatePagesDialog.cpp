/*
 * Lets the user choose which pages to rotate and by how much: the whole document, the pages chosen
 * in the thumbnails, one current page, or typed page ranges, filtered by odd or even number and by
 * orientation. Every change of a radio button, combo box or typed text calls refresh. refresh
 * rebuilds m_pagesToRotate as zero-based page indices, updates the group title and the error text,
 * and enables OK only while at least one page remains. parsePageRanges turns the typed text into
 * one-based numbers, and angle maps the rotation combo's choice to degrees.
 */
#include "viewer/pageview/RotatePagesDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <set>

namespace viewer {

// Spaces are dropped and the text is split at commas; each part is one number or a lower-upper
// pair. Any bad part, such as an empty one from a trailing comma, a reversed pair or a number
// outside 1 to pageCount, makes the whole result empty. Example for 10 pages: "3, 1-4" gives 3, 1,
// 2, 4.
std::vector<int> RotatePagesDialog::parsePageRanges(const QString& text, int pageCount) {
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    if (compact.isEmpty()) return {};
    // Intervals first, checked against the page count; only then the list is made.
    std::vector<std::pair<qint64, qint64>> intervals;
    for (const QString& part : compact.split(QLatin1Char(','))) {
        auto number = [](const QString& digits, qint64& value) {
            // Only ASCII digits pass, at most 12 of them, so a sign or a second dash in a part
            // fails.
            if (digits.isEmpty() || digits.size() > 12) return false;
            for (QChar c : digits)
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
            value = digits.toLongLong();
            return true;
        };
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        qint64 a = 0, b = 0;
        if (dash < 0) {
            if (!number(part, a)) return {};
            b = a;
        } else if (!number(part.left(dash), a) || !number(part.mid(dash + 1), b) || a > b) {
            return {};
        }
        // The bounds are checked before expanding, so a huge interval is rejected without being
        // walked; a page count of zero rejects every part.
        if (a < 1 || b > pageCount) return {};
        intervals.push_back({a, b});
    }
    std::vector<int> pages;
    // Pages keep the order in which they first appear.
    std::set<int> seen; // a page named twice turns once
    for (const auto& [a, b] : intervals)
        for (qint64 page = a; page <= b; ++page)
            if (seen.insert(int(page)).second) pages.push_back(int(page));
    return pages;
}

RotatePagesDialog::RotatePagesDialog(DocumentSource& document, std::vector<int> selectedPageNumbers,
                                     QWidget* parent)
    : QDialog(parent), m_document(document), m_selectedPageNumbers(std::move(selectedPageNumbers)) {
    setObjectName(QStringLiteral("PdfViewerRotatePagesDialogForm"));
    setWindowTitle(QStringLiteral("旋转页面"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    m_rotation = new QComboBox(this);
    m_rotation->setObjectName(QStringLiteral("cbRotation"));
    // Item order matters: angle() maps index 0 to 90, 1 to -90 and 2 to 180 degrees.
    m_rotation->addItems(
        {QStringLiteral("按顺时针旋转90度"), QStringLiteral("逆时针旋转90度"), QStringLiteral("180度")});
    top->addRow(QStringLiteral("&旋转:"), m_rotation);
    layout->addLayout(top);

    m_range = new QGroupBox(this);
    m_range->setObjectName(QStringLiteral("lgPageRange"));
    auto* grid = new QGridLayout(m_range);
    m_all = new QRadioButton(QStringLiteral("所有(&A)"), m_range);
    m_all->setObjectName(QStringLiteral("lrbPageRangeAll"));
    m_selected = new QRadioButton(QStringLiteral("选择(&S)"), m_range);
    m_selected->setObjectName(QStringLiteral("lrbPageRangeSelectedPages"));
    m_current = new QRadioButton(QStringLiteral("当前页(&E)"), m_range);
    m_current->setObjectName(QStringLiteral("lrbPageRangeCurrentPage"));
    m_custom = new QRadioButton(QStringLiteral("页(&P):"), m_range);
    m_custom->setObjectName(QStringLiteral("lrbPageRangeCustom"));
    m_ranges = new QLineEdit(m_range);
    m_ranges->setObjectName(QStringLiteral("edPageRanges"));
    m_ranges->setToolTip(QStringLiteral("输入页号或页面范围用逗号(,)分隔.例如: 1,3,5-12."));
    m_ranges->installEventFilter(this);
    m_error = new QLabel(m_range);
    m_error->setObjectName(QStringLiteral("lbPageRangesError"));
    grid->addWidget(m_all, 0, 0, 1, 2);
    grid->addWidget(m_selected, 1, 0, 1, 2);
    grid->addWidget(m_current, 2, 0, 1, 2);
    grid->addWidget(m_custom, 3, 0);
    grid->addWidget(m_ranges, 3, 1);
    grid->addWidget(m_error, 4, 1);
    layout->addWidget(m_range);

    m_subset = new QGroupBox(QStringLiteral("页面子集"), this);
    m_subset->setObjectName(QStringLiteral("lgPageSubset"));
    auto* subset = new QFormLayout(m_subset);
    m_numbers = new QComboBox(m_subset);
    m_numbers->setObjectName(QStringLiteral("cbPageNumbers"));
    // In refresh index 1 keeps odd and index 2 even page numbers; index 0 keeps all.
    m_numbers->addItems({QStringLiteral("全部"), QStringLiteral("奇数页"), QStringLiteral("偶数页")});
    subset->addRow(QStringLiteral("&页码:"), m_numbers);
    m_orientation = new QComboBox(m_subset);
    m_orientation->setObjectName(QStringLiteral("cbPageOrientation"));
    // In refresh index 1 keeps portrait and index 2 landscape pages.
    m_orientation->addItems(
        {QStringLiteral("任何方向的页面"), QStringLiteral("纵向"), QStringLiteral("横向")});
    subset->addRow(QStringLiteral("&方向:"), m_orientation);
    layout->addWidget(m_subset);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Opening: all pages, then the thumbnails' choice when it shows.
    m_selected->setVisible(m_selectedPageNumbers.size() > 1);
    m_current->setVisible(m_selectedPageNumbers.size() == 1);
    m_all->setChecked(true);
    if (m_selectedPageNumbers.size() > 1) m_selected->setChecked(true);
    if (m_selectedPageNumbers.size() == 1) m_current->setChecked(true);

    for (QRadioButton* radio : {m_all, m_selected, m_current, m_custom})
        connect(radio, &QRadioButton::toggled, this, [this] { refresh(); });
    for (QComboBox* box : {m_rotation, m_numbers, m_orientation})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_ranges, &QLineEdit::textEdited, this, [this] {
        m_custom->setChecked(true); // typing chooses the typed pages
        refresh();
    });
    refresh();
}

int RotatePagesDialog::angle() const {
    switch (m_rotation->currentIndex()) {
    case 1:
        return -90;
    case 2:
        return 180;
    default:
        return 90;
    }
}

// Digits, keys without text, and Tab, Return, Enter and Escape pass; comma, dash and Backspace
// pass only once the field has text; every other key beeps and is swallowed. Text arriving
// otherwise, such as by pasting, is still checked by parsePageRanges.
bool RotatePagesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ranges && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool digit = text.size() == 1 && text[0].isDigit();
        const bool editing =
            key->key() == Qt::Key_Backspace || text == QStringLiteral(",") || text == QStringLiteral("-");
        const bool navigation = text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return ||
                                key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
        if (digit || (editing && !m_ranges->text().isEmpty()) || (navigation && !editing)) return false;
        QApplication::beep();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RotatePagesDialog::refresh() {
    const int count = m_document.pageCount();
    std::vector<int> numbers;
    bool typedOutOfRange = false;
    if (m_all->isChecked()) {
        for (int n = 1; n <= count; ++n)
            numbers.push_back(n);
    } else if (m_selected->isChecked() || m_current->isChecked()) {
        numbers = m_selectedPageNumbers;
        // The current page is only the first of the selected numbers.
        if (m_current->isChecked() && numbers.size() > 1) numbers.resize(1);
    } else {
        numbers = parsePageRanges(m_ranges->text(), count);
        typedOutOfRange = numbers.empty();
    }
    // One number outside the document empties the whole list, so nothing is rotated.
    for (int n : numbers)
        if (n < 1 || n > count) numbers.clear();
    // The odd/even and orientation filters are off for the current page, which is rotated whatever
    // it is.
    const bool filters = !m_current->isChecked();
    m_subset->setEnabled(filters);
    m_ranges->setEnabled(m_custom->isChecked());
    m_pagesToRotate.clear();
    for (int n : numbers) {
        if (filters) {
            if (m_numbers->currentIndex() == 1 && n % 2 == 0) continue;
            if (m_numbers->currentIndex() == 2 && n % 2 != 0) continue;
            const QSizeF size = m_document.pageSize(n - 1);
            // A square page counts as portrait.
            const bool portrait = size.height() >= size.width();
            if (m_orientation->currentIndex() == 1 && !portrait) continue;
            if (m_orientation->currentIndex() == 2 && portrait) continue;
        }
        m_pagesToRotate.push_back(n - 1);
    }
    m_range->setTitle(QStringLiteral("页面范围:选定%1的%2页").arg(int(m_pagesToRotate.size())).arg(count));
    // The error shows for any typed text that parsePageRanges rejects, not only numbers past the
    // end, and stays empty while the field is blank.
    m_error->setText(typedOutOfRange && m_custom->isChecked() && !m_ranges->text().trimmed().isEmpty()
                         ? QStringLiteral("页码超出范围 (%1 - %2)").arg(1).arg(count)
                         : QString());
    m_ok->setEnabled(!m_pagesToRotate.empty());
}

} // namespace viewer
