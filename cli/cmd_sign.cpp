// calvpdf sign IN OUT --cert FILE.pfx ...: saves the document signed with the certificate's key
// ("adbe.pkcs7.sha1": the SHA-1 digest of the file except the signature, signed as a PKCS #7
// message that carries the signer's certificate).
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/crypto/PdfCertificate.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "pdf/model/PdfDocument.h"

#include <iostream>
#include <sstream>

namespace {

// "10,20,30,40" gives four values; a fifth item fails as soon as it is reached, fewer than four
// fail after the loop, and "10,20,30,4x" fails because stod uses only part of the last item.
std::array<double, 4> parseRect(const std::string& text) {
    std::array<double, 4> out{};
    std::stringstream in(text);
    std::string item;
    size_t n = 0;
    while (std::getline(in, item, ',')) {
        if (n == 4) throw cli::UsageError("--rect takes four numbers x1,y1,x2,y2");
        try {
            size_t used = 0;
            // std::stod throws on text that is not a number or is out of range; together with the
            // throw for a partial parse, every failure here becomes the same usage error.
            out[n] = std::stod(item, &used);
            if (used != item.size()) throw std::invalid_argument(item);
        } catch (const std::exception&) {
            throw cli::UsageError("--rect takes four numbers x1,y1,x2,y2");
        }
        ++n;
    }
    if (n != 4) throw cli::UsageError("--rect takes four numbers x1,y1,x2,y2");
    return out;
}

int runSign(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--cert", "--cert-password", "--reason", "--location", "--contact",
                                        "--page", "--rect", "--password", "--field"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected IN and OUT");
    // An option that is present but has an empty value is refused in the same way.
    for (const char* required : {"--cert", "--reason", "--location", "--contact"})
        if (parsed.value(required).empty()) throw cli::UsageError(std::string(required) + " is required");
    // A named field supplies its own page and box, so the two placement options are refused
    // alongside it.
    if (parsed.has("--field") && (parsed.has("--page") || parsed.has("--rect")))
        throw cli::UsageError("--field signs into an existing field: --page and --rect do not go with it");
    if (parsed.has("--field") && parsed.value("--field").empty())
        throw cli::UsageError("--field takes a name");
    int page = 1;
    if (parsed.has("--page")) {
        try {
            page = std::stoi(parsed.value("--page"));
        } catch (const std::exception&) {
            throw cli::UsageError("--page takes a page number");
        }
        // Only the lower bound can be checked here; the upper bound needs the page count, which is
        // known only after loading.
        if (page < 1) throw cli::UsageError("--page takes a page number from 1");
    }

    pdf::PdfSaveOptions options;
    options.allowSignatureRemoval = parsed.has("--remove-signatures");
    cli::applySaveForm(parsed, options);
    auto& signature = options.signature;
    signature.enabled = true;
    signature.reason = parsed.value("--reason");
    signature.location = parsed.value("--location");
    signature.contactInfo = parsed.value("--contact");
    // The page is stored 0-based: --page 1 gives pageIndex 0.
    signature.pageIndex = page - 1;
    // The page-count check after loading applies only when this name is empty.
    signature.fieldName = parsed.value("--field");
    // Without --rect, signature.rect keeps its default value.
    if (parsed.has("--rect")) signature.rect = parseRect(parsed.value("--rect"));

    // The certificate first: nothing is read or written for a certificate that cannot sign.
    const std::string certFile = parsed.value("--cert");
    // The password is held in a local copy so that it can be cleansed on both the failure path and
    // the success path.
    std::string password = parsed.value("--cert-password");
    pdf::crypto::Certificate certificate;
    try {
        certificate = pdf::crypto::Certificate::fromPkcs12File(certFile, password);
    } catch (const pdf::X509Exception& e) {
        pdf::crypto::cleanse(password);
        throw pdf::PdfException("cannot load the certificate " + certFile + ": " +
                                pdf::crypto::x509ErrorText(e.what()));
    }
    pdf::crypto::cleanse(password);
    // A file that loads but yields no certificate is refused before the document is opened.
    if (certificate.isNull())
        throw pdf::PdfException("the certificate file " + certFile + " holds no certificate");
    if (!certificate.hasPrivateKey())
        throw pdf::PdfException("the certificate " + certificate.subjectName() +
                                " cannot sign: the file holds no private key for it");
    try {
        // An X509Exception from setSigningCertificate is reported as a key usage that does not
        // allow digital signatures.
        pdf::setSigningCertificate(signature, certificate);
    } catch (const pdf::X509Exception&) {
        throw pdf::PdfException("the certificate " + certificate.subjectName() +
                                " cannot sign: its key usage does not allow digital signatures");
    }

    // The document is loaded only after every certificate check has passed.
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    pdf::PdfDocumentEditor editor(document);
    // Example: a three-page document with --page 4 gives pageIndex 3, which is >= 3, so it is
    // refused; the check is skipped when signing into a named field.
    if (signature.fieldName.empty() && signature.pageIndex >= document.pageCount())
        throw cli::UsageError("--page " + std::to_string(page) + ": the document has " +
                              std::to_string(document.pageCount()) + " pages");
    // The save result is not inspected, so no unreadable-object warning is printed for this
    // command.
    cli::saveDocument(editor, parsed.positional[1], options);
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"sign",
     "IN OUT --cert FILE.pfx [--cert-password PW] --reason R --location L --contact C [--page N "
     "--rect x1,y1,x2,y2 | --field NAME] [--password PW] [--remove-signatures] "
     "[--incremental | --object-streams | --no-object-streams]",
     "save the document signed with a certificate's private key", &runSign,
     "The signature is of the kind adbe.pkcs7.sha1: a PKCS #7 message holding the SHA-1 digest of\n"
     "the whole file except the signature itself, signed with the key of the certificate file\n"
     "(PKCS #12, the last certificate of the file) and carrying that certificate. A certificate\n"
     "without its private key, or whose key usage does not allow digital signatures, is refused\n"
     "before anything is written. The signature field goes on page N (default 1), invisible unless\n"
     "--rect places it; --field NAME signs into the document's empty signature field of that name\n"
     "instead. An encrypted document stays encrypted (--password gives its password). A document\n"
     "that is already signed gets the new signature in a revision appended to the file, so that\n"
     "every signature stays valid (--remove-signatures drops the old ones and writes the file\n"
     "anew). OUT is replaced only once it is completely written and signed."});

} // namespace
