// Placeholder: the security handler lands with the cryptography work.
#include "pdf/base/PdfSecurityHandler.h"

#include "pdf/base/PdfException.h"

namespace pdf {

struct PdfSecurityHandler::Impl {};

PdfSecurityHandler::PdfSecurityHandler(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
PdfSecurityHandler::~PdfSecurityHandler() = default;

std::unique_ptr<PdfSecurityHandler> PdfSecurityHandler::create(const PdfDictionary&, std::string) {
    throw PdfEncryptionException("不支持的加密方式");
}
bool PdfSecurityHandler::authenticate(const std::string&) { return false; }
bool PdfSecurityHandler::isAuthenticated() const { return false; }
bool PdfSecurityHandler::isOwner() const { return false; }
uint32_t PdfSecurityHandler::permissions() const { return 0; }
int PdfSecurityHandler::revision() const { return 0; }
std::string PdfSecurityHandler::methodDescription() const { return {}; }
bool PdfSecurityHandler::encryptsMetadata() const { return true; }
std::string PdfSecurityHandler::decryptString(std::string_view d, int32_t, int32_t) { return std::string(d); }
std::string PdfSecurityHandler::decryptStream(std::string_view d, int32_t, int32_t) { return std::string(d); }
std::string PdfSecurityHandler::encryptString(std::string_view d, int32_t, int32_t) { return std::string(d); }
std::string PdfSecurityHandler::encryptStream(std::string_view d, int32_t, int32_t) { return std::string(d); }

} // namespace pdf
