/*
 * Builds the export windows. ExportToFileDialog lays out a zoom spin box, an open-after checkbox
 * and OK/Cancel. ExportToBitmapsDialog reuses that layout, adds a prefix row to the form kept in
 * m_fields and relabels the checkbox. ProgressWindow shows a 0–100 bar and turns Cancel, Esc and
 * the close button into a single cancelClicked signal. The window stays open, and closing it is
 * left to the caller.
 */
#include "app/ExportDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace app {

ExportToFileDialog::ExportToFileDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmExportToFileDialog"));
    setWindowTitle(QStringLiteral("导出选项"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    sePageZoom = new QSpinBox(this);
    sePageZoom->setObjectName(QStringLiteral("sePageZoom"));
    // Steps of 25 within 10–500: from 100 the down arrow gives 75, 50, 25 and then stops at 10.
    sePageZoom->setRange(10, 500);
    sePageZoom->setSingleStep(25);
    sePageZoom->setValue(100);
    form->addRow(QStringLiteral("页面缩放:"), sePageZoom);
    layout->addLayout(form);
    // Kept so that the PNG variant's constructor can append rows below the zoom row.
    m_fields = form;
    cbOpenAfterExport = new QCheckBox(QStringLiteral("导出后打开文件"), this);
    cbOpenAfterExport->setObjectName(QStringLiteral("cbOpenAfterExport"));
    layout->addWidget(cbOpenAfterExport);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Being the default button, OK is pressed by Enter.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(btnOk, btnCancel);
    btnOk->setFocus();
}

int ExportToFileDialog::zoomPercent() const {
    return sePageZoom->value();
}

bool ExportToFileDialog::openAfterExport() const {
    return cbOpenAfterExport->isChecked();
}

ExportToBitmapsDialog::ExportToBitmapsDialog(QWidget* parent) : ExportToFileDialog(parent) {
    teFilePrefix = new QLineEdit(QStringLiteral("Image_"), this);
    teFilePrefix->setObjectName(QStringLiteral("teFilePrefix"));
    // The cast holds because the base constructor, which runs first, always stores a QFormLayout
    // here.
    static_cast<QFormLayout*>(m_fields)->addRow(QStringLiteral("文件名前缀:"), teFilePrefix);
    // Only the label changes; openAfterExport() still reads this same checkbox.
    cbOpenAfterExport->setText(QStringLiteral("导出后定位文件夹"));
}

QString ExportToBitmapsDialog::filePrefix() const {
    return teFilePrefix->text();
}

ProgressWindow::ProgressWindow(QWidget* parent, const QString& caption, const QString& text)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmProgress"));
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Window-modal: only the parent window's chain is blocked while work runs.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    lbTitle = new QLabel(text, this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    layout->addWidget(lbTitle);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setMinimumWidth(320);
    layout->addWidget(pbProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &ProgressWindow::reject);
}

void ProgressWindow::setProgress(int percent) {
    // Out-of-range values are pinned, e.g. 130 shows 100 and -5 shows 0.
    pbProgress->setValue(std::clamp(percent, 0, 100));
}

void ProgressWindow::reject() {
    // The window stays until the export has stopped; the caller closes it.
    if (m_cancelRequested) return;
    m_cancelRequested = true;
    // The disabled button shows that the request was taken while the work finishes its current
    // page.
    btnCancel->setEnabled(false);
    emit cancelClicked();
}

} // namespace app
