// calvarix-manual: the manual reader. Started from the folder that holds the manual.
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/LauncherWindow.h"
#include "app/Skins.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/DesktopServices.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    app::applySkin(QStringLiteral("Compact"));
    QApplication::setApplicationName(QString::fromUtf8(app::kApplicationTitle));
    app::installTranslations(application);

    viewer::SystemDesktopServices desktop;
    const QString folder = QCoreApplication::applicationDirPath() + QDir::separator();
    app::Windows windows(&desktop, folder, [] { return viewer::createEngineDocumentSource(); });
    windows.launcher()->show();
    return application.exec();
}
