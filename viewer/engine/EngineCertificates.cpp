/*
 * Bridges the engine's certificates and the windows' CertificateInfo, and finds the user's
 * certificate folder. An info keeps the engine certificate behind an opaque handle, and
 * engineCertificate takes it back out for signing. Files load from PKCS #12; the password copy is
 * wiped after use, and load errors become CertificateError messages.
 */
#include "viewer/engine/EngineCertificates.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/crypto/PdfCertificate.h"
#include "pdf/base/crypto/PdfCrypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace viewer {

QString certificateFolder() {
    // An environment variable, when set and non-empty, replaces the default location entirely.
    const QString overridden = qEnvironmentVariable("CALVARIX_CERTIFICATE_DIR");
    if (!overridden.isEmpty()) return overridden;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/calvarix/certificates");
}

CertificateInfo certificateInfo(const pdf::crypto::Certificate& certificate) {
    CertificateInfo info;
    // A null engine certificate gives a default info whose isNull is true.
    if (certificate.isNull()) return info;
    info.subject = QString::fromStdString(certificate.subjectName());
    info.issuer = QString::fromStdString(certificate.issuerName());
    info.serialNumber = QString::fromStdString(certificate.serialNumberHex());
    // The engine's validity times are seconds since the epoch and are read as UTC.
    info.validFrom = QDateTime::fromSecsSinceEpoch(certificate.validFrom(), Qt::UTC);
    info.validTo = QDateTime::fromSecsSinceEpoch(certificate.validTo(), Qt::UTC);
    info.version = certificate.version();
    info.publicKeyAlgorithm =
        QString::fromStdString(pdf::crypto::objectIdentifierName(certificate.publicKeyAlgorithm()));
    info.signatureAlgorithm =
        QString::fromStdString(pdf::crypto::objectIdentifierName(certificate.signatureAlgorithm()));
    info.keyUsage = certificate.keyUsage();
    info.hasPrivateKey = certificate.hasPrivateKey();
    info.fileName = QFile::decodeName(certificate.fileName().c_str());
    // The handle holds its own copy of the engine certificate, so the info stays usable after the
    // argument is gone.
    info.handle = std::make_shared<const pdf::crypto::Certificate>(certificate);
    return info;
}

pdf::crypto::Certificate engineCertificate(const CertificateInfo& info) {
    if (!info.handle) return {};
    // The cast assumes the handle was made by certificateInfo, which stores a
    // pdf::crypto::Certificate.
    return *static_cast<const pdf::crypto::Certificate*>(info.handle.get());
}

CertificateInfo loadCertificateFile(const QString& path, const QString& password) {
    std::string secret = password.toStdString();
    try {
        auto certificate =
            pdf::crypto::Certificate::fromPkcs12File(QFile::encodeName(path).toStdString(), secret);
        // The password copy is wiped as soon as the file is read, before anything else can fail.
        pdf::crypto::cleanse(secret);
        CertificateInfo info = certificateInfo(certificate);
        // The path exactly as given replaces the name the engine reports.
        info.fileName = path;
        return info;
    } catch (const pdf::X509Exception& error) {
        pdf::crypto::cleanse(secret);
        throw CertificateError(pdf::crypto::x509ErrorText(error.what()));
    }
}

QList<CertificateInfo> folderCertificates(const QString& folder) {
    QList<CertificateInfo> out;
    // Both lower- and upper-case extensions are listed; results come sorted by name.
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*.pfx"), QStringLiteral("*.p12"), QStringLiteral("*.PFX"), QStringLiteral("*.P12")},
        QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        try {
            // The empty password is tried; a file that needs a real one throws and is skipped.
            CertificateInfo info = loadCertificateFile(file.absoluteFilePath(), QString());
            if (!info.isNull()) out << info;
        } catch (const CertificateError&) {
            // A file protected by a password is not part of the store.
        }
    }
    return out;
}

} // namespace viewer
