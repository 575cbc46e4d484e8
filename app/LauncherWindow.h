// The launcher: a small fixed window with four picture buttons (read, locate, install a reader,
// update) and the About badge.
#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace viewer {
class DesktopServices;
}

namespace app {

class ViewerWindow;
class PictureButton;

class LauncherWindow : public QWidget {
    Q_OBJECT
public:
    // folder: where the manuals are looked for (the program's folder).
    LauncherWindow(ViewerWindow* viewerWindow, viewer::DesktopServices* desktop, const QString& folder,
                   QWidget* parent = nullptr);

    // The paths found by the last scan (the hidden list of the window).
    const QStringList& foundPaths() const { return m_lb1; }
    static QString noManualMessage();

public slots:
    void btnReadClick();
    void btnBrowseClick();
    void btnReaderClick();
    void btnUpdateClick();
    void image2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scans the folder; the newest manual's path, or empty after telling the user there is none.
    QString scanForNewest();
    PictureButton* makeButton(const QString& name, const QString& label, const QString& artwork, int x,
                              int y);

    ViewerWindow* m_viewerWindow;
    viewer::DesktopServices* m_desktop;
    QString m_folder;
    QStringList m_lb1;
    QWidget* m_image2 = nullptr;
    QListWidget* m_lb1Widget = nullptr;
};

} // namespace app
