// Fuzzes the security handler with encryption dictionaries built from the input: values of any
// length and kind, then passwords, decryption of the rest of the input, and the round trip of
// encryption. Besides crashes it traps when an accepted handler cannot decrypt what it encrypted,
// or when a handler made for writing refuses its own passwords.
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfSecurityHandler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

using namespace pdf;

namespace {

// Picks one of eight crypt-filter names. The empty last entry tells each caller to leave its key
// out.
std::string pickName(FuzzedDataProvider& in) {
    static const char* names[] = {"StdCF", "Identity", "Other", "V2", "AESV2", "AESV3", "None", ""};
    return names[in.ConsumeIntegralInRange<size_t>(0, 7)];
}

// Builds the encryption dictionary key by key from the input, so that each key can be missing, out
// of range or of the wrong kind. The order of the Consume calls fixes which input bytes drive
// which key.
Ref<PdfDictionary> structuredDictionary(FuzzedDataProvider& in) {
    auto d = makeRef<PdfDictionary>();
    // 0 leaves /Filter out, 1 names a different handler, and 2 or 3 give Standard, so half the
    // picks reach the standard handler.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        break;
    case 1:
        d->setName("Filter", "Adobe.PubSec");
        break;
    default:
        d->setName("Filter", "Standard");
        break;
    }
    // -1 leaves /V out and any other value is written as it is. /R below works the same way.
    int v = in.ConsumeIntegralInRange(-1, 6);
    if (v >= 0) d->setInteger("V", v);
    int r = in.ConsumeIntegralInRange(-1, 8);
    if (r >= 0) d->setInteger("R", r);
    // Length comes out as -10 to 300, or -5 to 150 in steps of 0.5 when halved. For example, 37
    // halved gives 18.5, which is not a whole number.
    if (in.ConsumeBool())
        d->setDouble("Length", in.ConsumeIntegralInRange(-10, 300) * (in.ConsumeBool() ? 1.0 : 0.5));
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        break;
    case 1:
        // Writes /P as a real number instead of an integer: a fixed value shifted by -5 to 5.
        d->setDouble("P", 4294967292.0 + in.ConsumeIntegralInRange(-5, 5));
        break;
    default:
        d->setInteger("P", in.ConsumeIntegral<int32_t>());
        break;
    }
    // Each string key gets 1 to 139 raw bytes, nothing for 0, and the integer 5 for 140. Length
    // checks therefore see short, long and wrongly typed values.
    for (const char* key : {"O", "U", "OE", "UE", "Perms"}) {
        size_t n = in.ConsumeIntegralInRange<size_t>(0, 140);
        if (n == 0) continue;
        if (n == 140)
            d->setInteger(key, 5); // a value of the wrong kind
        else
            d->set(key, makeRef<PdfString>(in.ConsumeBytesAsString(n), true));
    }
    if (in.ConsumeBool()) d->setBoolean("EncryptMetadata", in.ConsumeBool());
    // An optional /CF holds one filter under StdCF or Other, so the /StmF and /StrF picks below
    // may or may not find their filter.
    if (in.ConsumeBool()) {
        auto cf = makeRef<PdfDictionary>();
        auto filter = makeRef<PdfDictionary>();
        std::string cfm = pickName(in);
        if (!cfm.empty()) filter->setName("CFM", cfm);
        if (in.ConsumeBool()) filter->setInteger("Length", in.ConsumeIntegralInRange(-1, 300));
        cf->set(in.ConsumeBool() ? "StdCF" : "Other", filter);
        d->set("CF", cf);
    }
    for (const char* key : {"StmF", "StrF", "EFF"}) {
        std::string name = pickName(in);
        if (!name.empty()) d->setName(key, name);
    }
    return d;
}

// Parses one of eight fixed stream dictionaries: metadata, cross-reference and embedded-file
// types, and /Crypt filters whose /DecodeParms is present, points elsewhere or has the wrong kind.
Ref<PdfDictionary> streamDictionary(FuzzedDataProvider& in) {
    static const char* texts[] = {"<< >>",
                                  "<< /Type /Metadata >>",
                                  "<< /Type /XRef >>",
                                  "<< /Type /EmbeddedFile >>",
                                  "<< /Filter /Crypt >>",
                                  "<< /Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>] >>",
                                  "<< /Filter [/Crypt] /DecodeParms [<< /Name /Other >>] >>",
                                  "<< /Filter [] /DecodeParms 5 >>"};
    PdfParser parser(texts[in.ConsumeIntegralInRange<size_t>(0, 7)]);
    return parser.readDictionary();
}

// Traps instead of returning, so the fuzzer records the input as a crash.
[[noreturn]] void fault() {
    __builtin_trap();
}

// The number, generation and dictionary are consumed first, and then all remaining input becomes
// the data. Generation runs up to 70000, past 65535.
void exercise(PdfSecurityHandler& h, FuzzedDataProvider& in) {
    int32_t number = in.ConsumeIntegral<int32_t>();
    int32_t generation = in.ConsumeIntegralInRange(0, 70000);
    auto dict = streamDictionary(in);
    std::string data = in.ConsumeRemainingBytesAsString();
    h.decryptString(data, number, generation);
    h.decryptStream(data, number, generation);
    h.decryptEmbeddedFile(data, number, generation);
    if (dict) h.decryptStreamData(*dict, data, number, generation);
    h.methodDescription();
    h.allowPrinting();
    h.allowContentExtraction();
    // Decrypting what was just encrypted must give the data back, for streams and for strings; any
    // difference traps.
    if (h.decryptStream(h.encryptStream(data, number, generation), number, generation) != data) fault();
    if (h.decryptString(h.encryptString(data, number, generation), number, generation) != data) fault();
}

// The id (up to 40 bytes) and the password (up to 200) are consumed before the handler is made, so
// their bytes are spent even when creation fails.
void readingHandler(Ref<PdfDictionary> d, FuzzedDataProvider& in) {
    std::string id = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 40));
    std::string password = in.ConsumeRandomLengthString(200);
    std::unique_ptr<PdfSecurityHandler> h;
    try {
        h = PdfSecurityHandler::create(*d, id);
    } catch (const PdfEncryptionException&) {
        return;
    }
    // Tries the empty password first, then the fuzzed one. Only when both fail is a
    // PdfEncryptionException from exercise an allowed outcome.
    if (!h->authenticate("") && !h->authenticate(password)) {
        // Before a password is accepted, encrypted data cannot be read.
        try {
            exercise(*h, in);
        } catch (const PdfEncryptionException&) {
        }
        return;
    }
    // With a password accepted, a PdfEncryptionException is not caught here or in the entry point,
    // so it counts as a finding.
    exercise(*h, in);
}

// Consumes an algorithm type from 0 to 2, an 8-bit permission value, an id and two passwords of up
// to 64 bytes each, then reads the written dictionary back.
void writingHandler(FuzzedDataProvider& in) {
    auto type = PdfEncryptionAlgorithmType(in.ConsumeIntegralInRange(0, 2));
    auto permissions = in.ConsumeIntegral<uint8_t>();
    std::string id = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 40));
    std::string owner = in.ConsumeRandomLengthString(64);
    std::string user = in.ConsumeRandomLengthString(64);
    std::unique_ptr<PdfSecurityHandler> writer;
    try {
        writer = PdfSecurityHandler::createForWriting(type, id, permissions, owner, user);
    } catch (const PdfEncryptionException&) {
        // Only the AES type may refuse creation; a refusal for either other type traps.
        if (type != PdfEncryptionAlgorithmType::AES) fault();
        return;
    }
    PdfDictionary d;
    writer->writeDictionary(d);
    // A reader built from the written dictionary and the same id must accept the user password.
    auto reader = PdfSecurityHandler::create(d, id);
    if (!reader->authenticate(user)) fault();
    auto again = PdfSecurityHandler::create(d, id);
    // A second reader must accept the owner password, or the user password when the owner one is
    // empty, and must then report owner rights.
    if (!again->authenticate(owner.empty() ? user : owner) || !again->isOwner()) fault();
    // The round trips run on a handler rebuilt from the dictionary, not on the writer itself.
    exercise(*reader, in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    try {
        // 0 parses the dictionary from PDF text, 1 tests writing, and 2 or 3 build the dictionary
        // from structured picks.
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            // The dictionary as PDF text.
            std::string text = in.ConsumeRandomLengthString(2000);
            PdfParser parser(text);
            // A null result from readDictionary ends the run without making a handler.
            auto d = parser.readDictionary();
            if (d) readingHandler(d, in);
            break;
        }
        case 1:
            writingHandler(in);
            break;
        default:
            readingHandler(structuredDictionary(in), in);
            break;
        }
    } catch (const PdfAbortException&) {
    }
    return 0;
}
