/*
 * Builds the fixed-size launcher and routes its four buttons and the About badge to their actions.
 * Reading and locating both rescan the folder through scanForNewest, which refills the hidden list
 * and picks the newest PDF. The path then goes to the viewer window or to the desktop, while the
 * other two buttons only open a web page. The badge is a label with no click signal, so the window
 * filters its mouse events instead.
 */
#include "app/LauncherWindow.h"

#include "app/Artwork.h"
#include "app/ErrorBox.h"
#include "app/LauncherSettings.h"
#include "app/ManualScanner.h"
#include "app/PictureButton.h"
#include "app/ViewerWindow.h"
#include "viewer/pageview/DesktopServices.h"
#include "viewer/pageview/PdfViewer.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>

namespace app {

LauncherWindow::LauncherWindow(ViewerWindow* viewerWindow, viewer::DesktopServices* desktop,
                               const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_viewerWindow(viewerWindow), m_desktop(desktop), m_folder(folder) {
    setObjectName(QStringLiteral("F_main"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    // The window has the same size as the banner drawn below, so the banner fills it exactly.
    setFixedSize(512, 239);
    setWindowIcon(QIcon(QStringLiteral(":/artwork/app_icon.svg")));
    // The ratio is read once and passed to every svgPixmap call together with the logical size.
    const qreal ratio = devicePixelRatioF();

    // The list of found paths: never shown.
    m_lb1Widget = new QListWidget(this);
    m_lb1Widget->setObjectName(QStringLiteral("LB1"));
    // Placed outside the window and hidden, this list only mirrors m_lb1 after each scan.
    m_lb1Widget->setGeometry(-200, -200, 100, 100);
    m_lb1Widget->hide();

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(0, 0, 512, 239);
    image1->setScaledContents(true);
    image1->setPixmap(svgPixmap(QStringLiteral(":/artwork/banner.svg"), QSize(512, 239), ratio));

    auto* image2 = new QLabel(this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setGeometry(472, 65, 32, 32);
    image2->setPixmap(svgPixmap(QStringLiteral(":/artwork/about_badge.svg"), QSize(32, 32), ratio));
    image2->setCursor(Qt::PointingHandCursor);
    image2->setToolTip(QStringLiteral("关于"));
    // A QLabel has no clicked signal; the filter installed here turns a left-button release on it
    // into image2Click.
    image2->installEventFilter(this);
    m_image2 = image2;

    auto* read = makeButton(QStringLiteral("btn_read"), QStringLiteral("阅读用户手册"),
                            QStringLiteral("btn_read"), 97, 103);
    auto* update = makeButton(QStringLiteral("btn_update"), QStringLiteral("更新用户手册"),
                              QStringLiteral("btn_update"), 278, 103);
    auto* browse = makeButton(QStringLiteral("btn_browse"), QStringLiteral("定位手册文件"),
                              QStringLiteral("btn_browse"), 97, 161);
    auto* reader = makeButton(QStringLiteral("btn_reader"), QStringLiteral("安装阅读软件"),
                              QStringLiteral("btn_reader"), 278, 161);
    // Tab moves row by row (read, update, browse, reader), following the two rows of buttons at y
    // 103 and 161.
    setTabOrder(read, update);
    setTabOrder(update, browse);
    setTabOrder(browse, reader);
    connect(read, &QAbstractButton::clicked, this, &LauncherWindow::btnReadClick);
    connect(update, &QAbstractButton::clicked, this, &LauncherWindow::btnUpdateClick);
    connect(browse, &QAbstractButton::clicked, this, &LauncherWindow::btnBrowseClick);
    connect(reader, &QAbstractButton::clicked, this, &LauncherWindow::btnReaderClick);
    // Focus starts on the read button, so Space activates it at once.
    read->setFocus();
    centreOnScreen(this);
}

PictureButton* LauncherWindow::makeButton(const QString& name, const QString& label, const QString& artwork,
                                          int x, int y) {
    const QSize size(138, 37);
    const qreal ratio = devicePixelRatioF();
    // Each picture is named from the artwork and the state. For example, artwork "btn_read" with
    // "hot" loads ":/artwork/btn_read_hot.svg", rendered at 138 by 37.
    auto face = [&](const char* state) {
        return svgPixmap(QStringLiteral(":/artwork/%1_%2.svg").arg(artwork, QLatin1String(state)), size,
                         ratio);
    };
    auto* button = new PictureButton(face("up"), face("hot"), face("down"), this);
    button->setObjectName(name);
    // The label text exists only in the pictures, so it is set as the accessible name.
    button->setAccessibleName(label);
    button->setGeometry(QRect(QPoint(x, y), size));
    return button;
}

QString LauncherWindow::noManualMessage() {
    return QStringLiteral("当前路径下不存在PDF用户手册文件，请更新用户手册！");
}

QString LauncherWindow::scanForNewest() {
    // Rescanning on every click picks up a manual copied into the folder after the window opened.
    m_lb1 = scanManuals(m_folder);
    m_lb1Widget->clear();
    m_lb1Widget->addItems(m_lb1);
    if (m_lb1.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), noManualMessage(), QMessageBox::Ok,
                        this);
        box.exec();
        return {};
    }
    // The list is non-empty here, so the index is never -1. Among equally new files, the first in
    // name order wins.
    return m_lb1[newestManualIndex(m_lb1)];
}

void LauncherWindow::btnReadClick() {
    runGuarded(this, [this] {
        const QString path = scanForNewest();
        // An empty path means the user has already been told there is no manual, so nothing opens.
        if (path.isEmpty()) return;
        m_viewerWindow->pdfViewer()->loadFromFile(path);
        m_viewerWindow->showModal();
    });
}

void LauncherWindow::btnBrowseClick() {
    runGuarded(this, [this] {
        const QString path = scanForNewest();
        if (path.isEmpty()) return;
        m_desktop->revealFile(path);
    });
}

void LauncherWindow::btnReaderClick() {
    runGuarded(this, [this] { m_desktop->openUrl(QUrl(QString::fromUtf8(settings::kReaderDownloadUrl))); });
}

void LauncherWindow::btnUpdateClick() {
    runGuarded(this, [this] { m_desktop->openUrl(QUrl(QString::fromUtf8(settings::kManualUpdateUrl))); });
    close(); // ends the program, whether or not the page opened
}

void LauncherWindow::image2Click() {
    QMessageBox::about(this, QStringLiteral("关于"),
                       QString::fromUtf8(kApplicationTitle) + QStringLiteral("\n\nPDF用户手册阅读程序"));
}

bool LauncherWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release still inside the badge counts, so pressing and then dragging off
    // it cancels the click. All other events go to the base filter.
    if (watched == m_image2 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_image2->rect().contains(mouse->position().toPoint())) {
            image2Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
