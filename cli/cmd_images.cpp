// calvpdf images FILE [--extract DIR] [--password PW]: lists the image XObjects of every page
// (those of the forms it draws included), and writes each decoded image as PNG with --extract.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/graphics/codecs/JPXImage.h"
#include "pdf/graphics/content/PdfCommandList.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/images/PdfImageDecoder.h"
#include "pdf/graphics/platform/PdfPngWriter.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResourcesImpl.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

namespace {

using namespace pdf;

// Turns a ColorSpace entry into short text. A missing entry gives "-" and a name gives the name
// itself. An array gives its family name, with a detail in parentheses for some families. A
// non-array, an empty array, or Indexed bases nested beyond depth 4 give "?". Example: [/Indexed
// /DeviceRGB 255 ...] gives "Indexed(DeviceRGB)".
std::string describeColorSpace(const Ref<PdfBase>& cs, int depth = 0) {
    if (!cs) return "-";
    if (auto n = cs->asName()) return n->name();
    auto a = cs->asArray();
    if (!a || a->empty() || depth > 4) return "?";
    std::string family = a->getName(0);
    if (family == "ICCBased") {
        auto s = a->getStream(1);
        // N is the component count in the ICC profile stream's dictionary; a missing stream or key
        // prints as "ICCBased(0)".
        int n = s ? s->dictionary()->getInteger("N", 0) : 0;
        return "ICCBased(" + std::to_string(n) + ")";
    }
    // "I" is accepted as the short form of Indexed; the base space at element 1 is described
    // recursively, one level deeper.
    if (family == "Indexed" || family == "I")
        return "Indexed(" + describeColorSpace(a->get(1), depth + 1) + ")";
    if (family == "DeviceN") {
        auto names = a->getArray(1);
        // The detail is the number of colorant names in element 1, or 0 when that array is
        // missing.
        return "DeviceN(" + std::to_string(names ? names->count() : 0) + ")";
    }
    if (family == "Separation") return "Separation(" + a->getName(1) + ")";
    // Any other array family is printed by its name alone.
    return family;
}

// Turns the Filter entry into text: "-" when it is absent, the name for a single filter, or the
// names joined by commas for an array, e.g. [/FlateDecode /DCTDecode] gives
// "FlateDecode,DCTDecode". An array that yields no text also gives "-".
std::string filterChain(const PdfDictionary& d) {
    auto f = d.get("Filter");
    if (!f) return "-";
    if (auto n = f->asName()) return n->name();
    std::string out;
    if (auto a = f->asArray())
        for (size_t i = 0; i < a->count(); ++i) {
            if (!out.empty()) out += ',';
            out += a->getName(i);
        }
    return out.empty() ? "-" : out;
}

// The checks run in a fixed order and the first match wins: the image is itself a stencil mask,
// then an SMask stream, then Mask as a stream or an array, then a nonzero SMaskInData.
std::string maskKind(const PdfDictionary& d) {
    if (PdfImageDecoder::isImageMask(d)) return "imagemask";
    // SMask only counts when it is a stream; a name value such as /None falls through to the next
    // checks.
    if (auto s = d.get("SMask"); s && s->asStream()) return "smask";
    if (auto m = d.get("Mask")) {
        if (m->asStream()) return "stencil";
        if (m->asArray()) return "color-key";
    }
    if (d.getInteger("SMaskInData", 0) != 0) return "smask-in-data";
    return "none";
}

// Prints one line per image found on the pages and, when extractDir is set, writes the decoded
// images as PNG. extracted holds the object numbers already written, so a shared XObject is
// written only once. listed counts printed lines and also numbers the files of unnumbered images.
// failed counts decode and write failures and sets the exit status.
struct Lister {
    PdfDocument& document;
    std::string extractDir;
    std::set<int32_t> extracted;
    int listed = 0;
    int failed = 0;

    // Inline images (BI ... ID ... EI) of a content stream, those in marked-content groups included.
    void inlineImages(int page, const PdfCommandList& list, PdfResources* resources) {
        // A command's nested group is searched before the command itself is tested; commands
        // without a stream operand are passed over.
        for (const auto& command : list.commands) {
            if (command.group) inlineImages(page, *command.group, resources);
            if (command.op != PdfOperator::InlineImage || !command.operand || !command.operand->asStream())
                continue;
            // An inline image has no object number, so it is passed as kUndefined; the resources
            // are kept for decoding it when extracting.
            image(page, kUndefined, Ref<PdfStream>(command.operand->asStream()), resources, true);
        }
    }

    void content(int page, const std::string& data, const Ref<PdfDictionary>& dict) {
        // A content stream without the bytes "BI" cannot hold an inline image, so parsing is
        // skipped. A chance match elsewhere in the data only costs a parse.
        if (data.find("BI") == std::string::npos) return;
        // A missing resources dictionary is replaced by an empty one, so the parser always gets a
        // resources object.
        PdfResourcesImpl res(dict ? dict : makeRef<PdfDictionary>());
        // An abort while parsing is swallowed, so one bad content stream only loses its own inline
        // images.
        try {
            if (auto list = PdfContentParser::parse(data, &res)) inlineImages(page, *list, &res);
        } catch (const PdfAbortException&) {
        }
    }

    void image(int page, int32_t number, const Ref<PdfStream>& stream, PdfResources* resources,
               bool isInline = false) {
        // Width, height and the other columns are read from the stream's own dictionary; missing
        // integers print as 0.
        const PdfDictionary& d = *stream->dictionary();
        std::string cs = describeColorSpace(d.get("ColorSpace"));
        int bpc = d.getInteger("BitsPerComponent", 0);
        std::string filters = filterChain(d);
        if (filters.find("JPXDecode") != std::string::npos) {
            // Colours and depth may come from the codestream.
            try {
                // The codestream is decoded with a cap of 256 << 20 bytes (256 MiB). Its values
                // only fill gaps: the colour space when none was given, and the bit depth when it
                // is 0. Example: a JPX image with no ColorSpace and 3 components prints "jpx(3)".
                auto info = JPXImage::readInfo(stream->decodedData(true, size_t(256) << 20));
                if (cs == "-") cs = "jpx(" + std::to_string(info.colorComponents) + ")";
                if (!bpc) bpc = info.precision;
            } catch (const std::exception&) {
                // Any exception while reading the codestream only marks the colour space column;
                // the line is still printed.
                cs += " (bad codestream)";
            }
        }
        // An image mask without BitsPerComponent is listed as 1 bit.
        if (PdfImageDecoder::isImageMask(d)) bpc = bpc ? bpc : 1;
        // The object column shows "inline" for inline images, "-" for a direct XObject stream that
        // has no object number, and the number otherwise.
        std::cout << page << "  "
                  << (isInline               ? std::string("inline")
                      : number == kUndefined ? std::string("-")
                                             : std::to_string(number))
                  << "  " << filters << "  " << d.getInteger("Width", 0) << "x" << d.getInteger("Height", 0)
                  << "  " << cs << "  " << bpc << "  " << maskKind(d) << "\n";
        ++listed;
        if (extractDir.empty()) return;
        // insert().second is false when the number is already in the set. A reused numbered
        // XObject is therefore listed on every occurrence but written only on the first;
        // unnumbered images are written every time.
        if (number != kUndefined && !extracted.insert(number).second) return;
        // Inline images are decoded from their raw data with their own dictionary; XObjects are
        // decoded at full size.
        auto decoded = isInline ? PdfImageDecoder::decodeInline(stream->dictionaryRef(), stream->rawData(),
                                                                resources, 0, 0)
                                : PdfImageDecoder::decodeFullSize(stream, resources);
        // Example: page 2, object 15 gives image-p2-15.png. An unnumbered image printed as the
        // seventh line gives image-p2-inline7.png, because listed counts all printed lines, not
        // only the inline ones.
        std::string name =
            "image-p" + std::to_string(page) + "-" +
            (number == kUndefined ? "inline" + std::to_string(listed) : std::to_string(number)) + ".png";
        auto path = (std::filesystem::path(extractDir) / name).string();
        // A decode failure is counted for the exit status and listing goes on.
        if (!decoded) {
            std::cerr << "warning: " << name << ": the image cannot be decoded\n";
            ++failed;
            return;
        }
        std::vector<uint8_t> argb;
        const uint8_t* pixels = decoded->data();
        int stride = decoded->stride();
        // A one-channel mask is widened to 4 bytes a pixel. The coverage goes into the top byte of
        // a 32-bit value with zero colour bits, which is copied in host byte order. Other formats
        // are passed to writePng with their own stride.
        if (decoded->format() == PdfDecodedImage::Format::Alpha8) {
            // A stencil mask is written as black where it paints.
            stride = decoded->width() * 4;
            argb.resize(size_t(stride) * decoded->height());
            for (int y = 0; y < decoded->height(); ++y)
                for (int x = 0; x < decoded->width(); ++x) {
                    uint32_t a = decoded->row(y)[x];
                    uint32_t v = a << 24;
                    std::memcpy(&argb[size_t(y) * stride + size_t(x) * 4], &v, 4);
                }
            pixels = argb.data();
        }
        // A failed write is counted like a failed decode.
        if (!writePng(path, pixels, decoded->width(), decoded->height(), stride)) {
            std::cerr << "warning: " << path << ": cannot be written\n";
            ++failed;
        }
    }

    // Scans the XObject dictionary of one resources dictionary. Images are listed. For each form,
    // its content is scanned for inline images and its resources are walked recursively; a form
    // without its own Resources uses the enclosing dictionary. forms holds the form numbers seen
    // on this page, so a numbered form drawn twice, or a cycle of forms, is walked once. depth >
    // 32 stops nesting.
    void resources(int page, const Ref<PdfDictionary>& dict, std::set<int32_t>& forms, int depth) {
        if (!dict || depth > 32) return;
        auto xobjects = dict->getDictionary("XObject");
        if (!xobjects) return;
        PdfResourcesImpl res(dict);
        for (const auto& [name, raw] : xobjects->entries()) {
            // The object number is taken from the raw entry before it is resolved, so only
            // indirect entries have one.
            int32_t number = raw && raw->asReference() ? raw->number() : kUndefined;
            Ref<PdfBase> value;
            try {
                // If an entry fails to resolve, only that entry is skipped.
                value = xobjects->get(name);
            } catch (const std::exception&) {
                continue;
            }
            auto stream = value ? Ref<PdfStream>(value->asStream()) : nullptr;
            // Values that are not streams, or have no dictionary, are skipped; subtypes other than
            // Image and Form are ignored.
            if (!stream || !stream->dictionary()) continue;
            std::string subtype = stream->dictionary()->getName("Subtype");
            if (subtype == "Image") {
                image(page, number, stream, &res);
            } else if (subtype == "Form") {
                if (number != kUndefined && !forms.insert(number).second) continue;
                auto own = stream->dictionary()->getDictionary("Resources");
                content(page, stream->decodedData(), own ? own : dict);
                resources(page, own ? own : dict, forms, depth + 1);
            }
        }
    }
};

// The extract directory is created before any page is read. With the error_code overload, a
// failure becomes a PdfException instead of a filesystem exception.
int runImages(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "--extract"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    Lister lister{document, parsed.value("--extract"), {}};
    if (!lister.extractDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(lister.extractDir, ec);
        if (ec) throw PdfException("cannot create " + lister.extractDir + ": " + ec.message());
    }
    std::cout << "page  object  filter  size  colorspace  bits  mask\n";
    for (int i = 0; i < document.pageCount(); ++i) {
        auto* page = document.page(i);
        if (!page) continue;
        // The set of walked forms starts empty on each page, so a form used on several pages is
        // listed again on each of them; the extracted set still keeps it from being written twice.
        std::set<int32_t> forms;
        try {
            lister.content(i + 1, page->contentData(), page->resourcesDictionary());
            lister.resources(i + 1, page->resourcesDictionary(), forms, 0);
        } catch (const PdfAbortException&) {
            std::cerr << "warning: page " << (i + 1) << ": its resources cannot be read\n";
        }
    }
    // Exit status 1 when any image failed to decode or to be written.
    return lister.failed ? 1 : 0;
}

const bool registered = cli::registerCliCommand(
    {"images", "FILE [--extract DIR] [--password PW]",
     "list the images of every page, optionally write them as PNG", &runImages,
     "one line per image: the inline images of the page's content, then the image XObjects of its resources\n"
     "(those of its forms included): page, object number (\"inline\"), filter chain,\n"
     "width x height, colour space, bits per component, mask kind (none, imagemask, smask, stencil,\n"
     "color-key, smask-in-data); --extract DIR writes each decoded image once as DIR/image-pPAGE-OBJ.png\n"
     "(inline images as image-pPAGE-inlineN.png)\n"
     "(masks and transparency composited on white). Exit 1 when an image cannot be decoded or written."});

} // namespace
