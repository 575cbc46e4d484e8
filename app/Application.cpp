#include "app/Application.h"

#include "app/AboutWindow.h"
#include "app/LauncherWindow.h"
#include "app/ViewerWindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

void installTranslations(QApplication& application) {
    // The program speaks Chinese whatever the system's language: Qt's own texts, and dates,
    // sizes and numbers formatted through QLocale() (the attachments' hints, the zoom box).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

Windows::Windows(viewer::DesktopServices* desktop, const QString& folder,
                 viewer::DocumentSourceFactory documents) {
    // The launcher is the main window; the other two exist for the whole run and are reused.
    // They are created first here only because the launcher refers to them.
    m_about = std::make_unique<AboutWindow>();
    m_viewerWindow = std::make_unique<ViewerWindow>(desktop, m_about.get());
    m_viewerWindow->pdfViewer()->setDocumentSourceFactory(std::move(documents));
    m_launcher = std::make_unique<LauncherWindow>(m_viewerWindow.get(), desktop, folder);
}

Windows::~Windows() {
    // The viewer window may still be in its modal loop when the program ends.
    m_launcher.reset();
    m_viewerWindow.reset();
    m_about.reset();
}

} // namespace app
