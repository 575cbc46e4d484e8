// calvpdf save IN OUT: writes the document anew as one complete PDF file (in the form of the
// source: object streams when it has them), or with --incremental as IN's bytes followed by a
// revision. Without options an encrypted document keeps its encryption; --decrypt removes it and
// --encrypt sets new security (both need the owner password of an encrypted document and a
// complete save). OUT is replaced only once it is completely written; it may be IN itself.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/model/PdfDocument.h"

#include <iostream>
#include <sstream>

namespace {

using pdf::PdfDocumentPermission;

// Only these four lowercase names are recognised; any other spelling, such as "AES-256", is a
// usage error that lists the accepted ones.
pdf::PdfEncryptionMethod parseMethod(const std::string& text) {
    if (text == "rc4-40") return pdf::PdfEncryptionMethod::RC4_40;
    if (text == "rc4-128") return pdf::PdfEncryptionMethod::RC4_128;
    if (text == "aes-128") return pdf::PdfEncryptionMethod::AES_128;
    if (text == "aes-256") return pdf::PdfEncryptionMethod::AES_256;
    throw cli::UsageError("unknown encryption method: " + text + " (rc4-40, rc4-128, aes-128, aes-256)");
}

// "print,copy" with the names calvpdf info prints; "all" and "none" too.
pdf::PdfDocumentPermissions parsePermissions(const std::string& text) {
    // Each entry pairs a command-line name with the permission whose bit it sets.
    static const std::pair<const char*, PdfDocumentPermission> names[] = {
        {"print", PdfDocumentPermission::AllowPrint},
        {"print-high", PdfDocumentPermission::AllowPrintHighResolution},
        {"copy", PdfDocumentPermission::AllowCopyContent},
        {"modify", PdfDocumentPermission::AllowEditContent},
        {"extract", PdfDocumentPermission::AllowExtractContent},
        {"annotate", PdfDocumentPermission::AllowAddOrModifyTextAnnotations},
        {"fill-forms", PdfDocumentPermission::AllowFillFields},
        {"assemble", PdfDocumentPermission::AllowAssembleDocument},
    };
    // "all" returns kAllPermissions directly rather than building it from the table.
    if (text == "all") return pdf::kAllPermissions;
    pdf::PdfDocumentPermissions out = 0;
    // An empty list and "none" both mean no permissions at all.
    if (text == "none" || text.empty()) return out;
    std::stringstream in(text);
    std::string item;
    // Each comma-separated item must match a name exactly: "print,copy" sets two bits, a repeated
    // name sets the same bit again, and " copy" (with a leading space) or the empty item in
    // "print,,copy" is refused.
    while (std::getline(in, item, ',')) {
        bool found = false;
        for (auto& [name, permission] : names)
            if (item == name) {
                out |= pdf::permissionBit(permission);
                found = true;
            }
        if (!found) throw cli::UsageError("unknown permission: " + item);
    }
    return out;
}

int runSave(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(
        args, {"--password", "--encrypt", "--user-password", "--owner-password", "--permissions"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected IN and OUT");
    // The two security changes are checked against each other before anything else is read.
    bool encrypt = parsed.has("--encrypt"), decrypt = parsed.has("--decrypt");
    if (encrypt && decrypt) throw cli::UsageError("--encrypt and --decrypt exclude each other");
    // The password and permission options only make sense with new security, so they are refused
    // without --encrypt.
    if (!encrypt &&
        (parsed.has("--user-password") || parsed.has("--owner-password") || parsed.has("--permissions")))
        throw cli::UsageError("--user-password, --owner-password and --permissions go with --encrypt");

    pdf::PdfSaveOptions options;
    if (encrypt) {
        options.security = pdf::PdfSaveOptions::Security::Set;
        options.method = parseMethod(parsed.value("--encrypt"));
        options.userPassword = parsed.value("--user-password");
        options.ownerPassword = parsed.value("--owner-password");
        // Without --permissions, options.permissions keeps whatever value PdfSaveOptions starts
        // with.
        if (parsed.has("--permissions"))
            options.permissions = parsePermissions(parsed.value("--permissions"));
    } else if (decrypt) {
        options.security = pdf::PdfSaveOptions::Security::Remove;
    }
    options.allowSignatureRemoval = parsed.has("--remove-signatures");
    // applySaveForm must run before the following check, because the check reads the mode it sets.
    cli::applySaveForm(parsed, options);
    // The check runs before IN is loaded, so an incremental save combined with a security change
    // fails early.
    if (options.mode == pdf::PdfSaveMode::Incremental && (encrypt || decrypt))
        throw cli::UsageError("--encrypt and --decrypt change the security, which needs a complete save "
                              "(leave out --incremental)");

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    pdf::PdfDocumentEditor editor(document);
    // The save writes the number of built appearances through the pointer stored in
    // editing.builtAppearances; built stays 0 unless --build-appearances is given.
    int built = 0;
    pdf::PdfEditorSaveOptions editing;
    editing.buildMissingAppearances = parsed.has("--build-appearances");
    editing.builtAppearances = &built;
    auto result = cli::saveDocument(editor, parsed.positional[1], options, editing);
    // This report is written to stderr only when at least one appearance was built.
    if (built) std::cerr << "built " << built << " annotation appearances\n";
    if (result.unreadableObjects)
        std::cerr << "warning: " << result.unreadableObjects
                  << " referenced objects were missing or unreadable and were written as null\n";
    // Warnings do not change the exit code.
    return 0;
}

// The namespace-scope constant is initialised at program start, which performs the registration.
const bool registered = cli::registerCliCommand(
    {"save",
     "IN OUT [--password PW] [--encrypt rc4-40|rc4-128|aes-128|aes-256 --user-password U "
     "--owner-password O --permissions LIST] [--decrypt] [--remove-signatures] [--build-appearances] "
     "[--incremental | --object-streams | --no-object-streams]",
     "write the document as a complete PDF file, or append the changes to it", &runSave,
     "Without options an encrypted document stays encrypted with its own method, passwords and\n"
     "permissions. --decrypt writes it without encryption and --encrypt with new security; both\n"
     "need the owner password of an encrypted document (--password). --permissions takes a\n"
     "comma-separated list of print, print-high, copy, modify, extract, annotate, fill-forms,\n"
     "assemble, or all / none (default all).\n"
     "Without a form option the document is written anew in the form of IN (object streams and a\n"
     "cross-reference stream when IN has them, a classic table otherwise), and a signed document\n"
     "gets its changes appended so that its signatures stay valid. --incremental appends IN's\n"
     "changes to its bytes unchanged (a file whose cross-reference data is damaged is written anew,\n"
     "and stderr says why); --object-streams and --no-object-streams write the whole file anew\n"
     "with or without object streams, which a signed document allows only with\n"
     "--remove-signatures (signed signature fields go; empty ones stay). OUT is replaced only once\n"
     "it is completely written and may be IN itself. --build-appearances gives annotations without an "
     "appearance the one the\n"
     "program draws for them (stored with the annotation; a polygon's or line's /Rect becomes the\n"
     "drawn box)."});

} // namespace
