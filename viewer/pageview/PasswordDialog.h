// The password prompt shown when an encrypted document is opened.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace viewer {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `attempt` counts from 1; from the second on, the prompt says the last password was wrong.
    explicit PasswordDialog(QWidget* parent = nullptr, int attempt = 1);
    QString password() const;

    // Runs the dialog centred over `parent`; false when the user cancels.
    static bool ask(QWidget* parent, int attempt, std::string& passwordUtf8);

    // The eye drawn on the reveal button, in the given colour.
    static QIcon revealIcon(const QColor& color);

private:
    QLineEdit* m_edit;
    QLabel* m_wrong;
};

} // namespace viewer
