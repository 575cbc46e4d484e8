// The About window: what the program can do.
#pragma once

#include <QDialog>

namespace app {

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    static QStringList lines();
};

} // namespace app
