// Certificates for the windows: the engine's certificate classes behind viewer::CertificateInfo,
// and the user's certificate folder (the certificate store of this program).
#pragma once

#include "viewer/base/SaveOptions.h"

namespace pdf::crypto {
class Certificate;
}

namespace viewer {

// $CALVARIX_CERTIFICATE_DIR when set, else $XDG_DATA_HOME/calvarix/certificates (XDG_DATA_HOME
// defaulting to ~/.local/share).
QString certificateFolder();

// The certificates of the folder's .pfx and .p12 files that open without a password, by file name.
QList<CertificateInfo> folderCertificates(const QString& folder);

// Opens a PKCS #12 file with its password; CertificateError with a message for the user.
CertificateInfo loadCertificateFile(const QString& path, const QString& password);

CertificateInfo certificateInfo(const pdf::crypto::Certificate& certificate);
// The engine's certificate behind the info; a null certificate for none.
pdf::crypto::Certificate engineCertificate(const CertificateInfo& info);

} // namespace viewer
