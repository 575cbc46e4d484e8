// calvpdf signatures FILE: every signature field of the document, what its signature dictionary
// says, and whether the signature checks out against the file's bytes. Malformed signatures are
// reported as invalid; the command fails only when the document cannot be read.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfSignatures.h"

#include <ctime>
#include <iostream>

namespace {

const char* yesNo(bool v) {
    return v ? "yes" : "no";
}

// A kNoDate value prints as "-"; any other date is printed from its decoded parts as zero-padded
// year-month-day hour:minute:second, with no zone.
std::string formatTime(double date) {
    if (date == pdf::kNoDate) return "-";
    auto p = pdf::PdfUtils::decodeDate(date);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

// The value is treated as seconds since the epoch and printed in UTC; if gmtime_r fails, "-" is
// printed.
std::string formatSeconds(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "-";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

std::string orDash(const std::string& s) {
    return s.empty() ? "-" : s;
}

// "fields filled (A, B); 2 annotations added or changed; ..." for the changes after a signature.
std::string describeChanges(const pdf::PdfChangeSummary& changes) {
    // Each kind of change becomes one part, and the parts are joined with "; ". Example: fields A
    // and B filled plus one annotation gives "fields filled (A, B); 1 annotation added or
    // changed".
    std::vector<std::string> parts;
    if (!changes.fieldsFilled.empty()) {
        std::string names;
        for (const auto& name : changes.fieldsFilled)
            names += (names.empty() ? "" : ", ") + name;
        parts.push_back("fields filled (" + names + ")");
    }
    if (changes.annotations)
        parts.push_back(std::to_string(changes.annotations) +
                        (changes.annotations == 1 ? " annotation" : " annotations") + " added or changed");
    if (changes.signatures)
        parts.push_back(std::to_string(changes.signatures) +
                        (changes.signatures == 1 ? " signature" : " signatures") + " added");
    if (changes.information) parts.push_back("document information changed");
    if (!changes.other.empty()) {
        std::string other;
        for (const auto& o : changes.other)
            other += (other.empty() ? "" : ", ") + o;
        parts.push_back("other changes: " + other);
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    // A summary that has no recorded changes of any kind prints "nothing that shows".
    return out.empty() ? "nothing that shows" : out;
}

// Only 1 and 2 have their own texts; any other value falls to the widest text. The caller reaches
// this only when certification is nonzero.
const char* certificationText(int permissions) {
    switch (permissions) {
    case 1:
        return "no changes";
    case 2:
        return "filling in fields and signing";
    default:
        return "filling in fields, signing and annotating";
    }
}

int runSignatures(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    auto signatures = pdf::embeddedSignatures(document);
    // A document without signature fields is not an error: the message is printed and the command
    // returns 0.
    if (signatures.empty()) {
        std::cout << "no signature fields\n";
        return 0;
    }
    int index = 0;
    for (const auto& s : signatures) {
        // Signatures are numbered from 1; a negative pageIndex leaves out the page note.
        std::cout << "signature " << ++index << ": field " << orDash(s.fieldName);
        if (s.pageIndex >= 0) std::cout << " (page " << s.pageIndex + 1 << ")";
        std::cout << "\n";
        // An unsigned field prints only its heading and a "not signed" line; no verification
        // details follow.
        if (!s.isSigned) {
            std::cout << "  not signed\n";
            continue;
        }
        const auto& v = s.verification;
        const auto& pkcs7 = v.pkcs7;
        std::cout << "  signer: " << orDash(pkcs7.signer.subjectName()) << "\n";
        std::cout << "  time: " << formatTime(s.signedDate) << "\n";
        // A signingTime of 0 leaves this line out.
        if (pkcs7.signingTime)
            std::cout << "  signed attribute time: " << formatSeconds(pkcs7.signingTime) << "\n";
        std::cout << "  reason: " << orDash(s.reason) << "\n";
        std::cout << "  location: " << orDash(s.location) << "\n";
        std::cout << "  contact: " << orDash(s.contactInfo) << "\n";
        std::cout << "  filter: " << orDash(s.filter) << " / " << orDash(s.subFilter) << "\n";
        std::cout << "  digest algorithm: " << orDash(pkcs7.digestAlgorithm) << "\n";
        std::cout << "  byte range: [";
        // The /ByteRange values are printed separated by spaces inside brackets.
        for (size_t i = 0; i < v.byteRange.ranges.size(); ++i)
            std::cout << (i ? " " : "") << v.byteRange.ranges[i];
        std::cout << "]\n";
        std::cout << "  digest matches: " << yesNo(pkcs7.digestMatches) << "\n";
        std::cout << "  signature verifies: " << yesNo(pkcs7.signatureValid) << "\n";
        std::cout << "  covers whole file: " << yesNo(v.byteRange.coversWholeFile) << "\n";
        // The changed-after-signing line appears only when the byte range fits the file, because
        // the revision numbers come from that range.
        if (v.byteRange.fitsFile()) {
            if (s.changedLater)
                std::cout << "  changed after signing: yes (revision " << v.byteRange.revision << " of "
                          << v.byteRange.revisions << " signed): " << describeChanges(s.laterChanges) << "\n";
            else
                std::cout << "  changed after signing: no\n";
        }
        if (s.certification) {
            std::cout << "  certifies the document for: " << certificationText(s.certification) << "\n";
            // Whether later changes were permitted is printed only when something changed later;
            // an empty forbiddenChange means yes.
            if (s.changedLater)
                std::cout << "  later changes permitted: "
                          << (s.forbiddenChange.empty() ? "yes" : "no (" + s.forbiddenChange + ")") << "\n";
        }
        std::cout << "  valid: " << yesNo(v.valid()) << "\n";
        // The generic message appears only when the range does not fit and carries no problem text
        // of its own. Otherwise, the PKCS #7 error is printed when the signature is invalid and
        // has one.
        if (!v.byteRange.fitsFile() && v.byteRange.problem.empty())
            std::cout << "  problem: the byte range does not cover the file or one of its revisions\n";
        else if (!v.valid() && !pkcs7.error.empty())
            std::cout << "  problem: " << pkcs7.error << "\n";
    }
    // Invalid signatures are reported in the output but do not change the exit code.
    return 0;
}

// The namespace-scope constant is initialised at program start, which performs the registration.
const bool registered = cli::registerCliCommand(
    {"signatures", "FILE [--password PW]",
     "every signature field: signer, time, details and whether it verifies", &runSignatures,
     "For each signature field: the signer (the subject of the certificate in the signature), the\n"
     "signing time (/M), reason, location, contact, the /ByteRange, whether the digest over the\n"
     "byte ranges is the signed one, whether the PKCS #7 signature verifies (the certificate's\n"
     "trust is not checked), and whether the ranges cover the whole file but the signature. A\n"
     "signature over an earlier revision says what the later revisions changed (fields filled,\n"
     "annotations, signatures, document information, other changes) and, when it certifies the\n"
     "document, whether its permissions allow that. A signature whose ranges or data are\n"
     "malformed, or whose ranges end elsewhere than at the end of a revision, is not valid."});

} // namespace
