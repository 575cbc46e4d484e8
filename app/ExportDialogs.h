// The export commands' windows: the options dialog of the TIFF export, its PNG variant with a
// file-name prefix, and the progress window with Cancel (printing shows it too).
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace app {

class ExportToFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportToFileDialog(QWidget* parent);

    int zoomPercent() const;
    bool openAfterExport() const;

    QSpinBox* sePageZoom = nullptr;
    QCheckBox* cbOpenAfterExport = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    QLayout* m_fields = nullptr; // rows the PNG variant adds to
};

class ExportToBitmapsDialog : public ExportToFileDialog {
    Q_OBJECT
public:
    explicit ExportToBitmapsDialog(QWidget* parent);
    QString filePrefix() const;

    QLineEdit* teFilePrefix = nullptr;
};

// Shows the progress of an export (or of a print job, with its own caption and text); Cancel
// asks the work to stop between pages.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent, const QString& caption = QStringLiteral("导出中..."),
                            const QString& text = QStringLiteral("文档正在导出中，请稍后..."));
    void setProgress(int percent);
    bool cancelRequested() const { return m_cancelRequested; }

    QLabel* lbTitle = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    void cancelClicked();

protected:
    void reject() override; // Esc and the window's close button cancel too

private:
    bool m_cancelRequested = false;
};

} // namespace app
