// The export commands' windows: the options dialog of the TIFF export, its PNG variant with a
// file-name prefix, and the progress window with Cancel.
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

// Shows an export's progress; Cancel asks the export to stop between pages.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent);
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
