// The password prompt shown when an encrypted document is opened.
#pragma once

#include <QDialog>

class QLineEdit;

namespace viewer {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    QString password() const;

    // Runs the dialog; false when the user cancels.
    static bool ask(QWidget* parent, std::string& passwordUtf8);

private:
    QLineEdit* m_edit;
};

} // namespace viewer
