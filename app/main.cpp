// calvarix-manual: the manual reader. Started from the folder that holds the manual; another
// program may start it with a target (see app/CommandLine.h).
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ErrorBox.h"
#include "app/InstanceServer.h"
#include "app/ProgramStart.h"
#include "app/ReadingState.h"
#include "app/Skins.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/DesktopServices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const app::CommandLine command = app::parseCommandLine(QCoreApplication::arguments());
    if (command.outcome != app::CommandLine::Outcome::Run) return app::reportCommandLine(command);

    app::applySkin(QStringLiteral("Compact"));
    QApplication::setApplicationName(QString::fromUtf8(app::kApplicationTitle));
    QApplication::setOrganizationName(QString::fromLatin1(app::ReadingStateStore::kOrganization));
    // The desktop entry the windows belong to (io.calvarix.Manual.desktop, also the name of the
    // interface a running reader takes hand-overs on).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(app::InstanceServer::kInterface));
    app::installTranslations(application);

    viewer::SystemDesktopServices desktop;
    const QString folder = QCoreApplication::applicationDirPath() + QDir::separator();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    app::ProgramStart start(folder, QDBusConnection::sessionBus(), app::InstanceServer::serviceName(program),
                            [&] {
                                return std::make_unique<app::Windows>(
                                    &desktop, folder, [] { return viewer::createEngineDocumentSource(); });
                            });
    if (!command.isPlainStart()) app::quitOnTerminationSignals();
    const int done = start.start(command);
    if (done >= 0) return done;
    return application.exec();
}
