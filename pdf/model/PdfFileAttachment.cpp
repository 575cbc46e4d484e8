/*
 * Reads page file attachment annotations into plain records and implements the attachment handle's
 * size and date texts and the loading and saving of its bytes. A handle always holds a
 * specification, and every accessor goes through it. The bytes set by loadFromFile or
 * loadFromStream are therefore what data(), size() and the save methods see.
 */
#include "pdf/model/PdfFileAttachment.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSafeFile.h"
#include "pdf/base/PdfUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pdf {

namespace {

// Tries the keys in the order given and returns the text of the first value that is a string, even
// an empty one. Returns an empty string when no key holds a string.
std::string firstTextString(const PdfDictionary& d, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto value = d.get(key);
        if (value && value->asString()) return value->asString()->text();
    }
    return {};
}

} // namespace

std::optional<PdfAttachmentAnnotation> PdfAttachmentAnnotation::read(const Ref<PdfDictionary>& annotation,
                                                                     int pageIndex) {
    // A null dictionary or any other subtype yields no record, so callers can pass every
    // annotation of a page.
    if (!annotation || annotation->getName("Subtype") != "FileAttachment") return std::nullopt;
    PdfAttachmentAnnotation a;
    a.readCommon(annotation);
    a.pageIndex = pageIndex;
    a.description = annotation->getTextString("Desc");
    a.fileName = firstTextString(*annotation, {"UF", "F", "DOS", "Mac", "Unix"});
    auto fs = annotation->get("FS");
    // A string /FS only names a file system; only a dictionary /FS is kept as the specification
    // that the attachment list reads the file from.
    if (fs && fs->asString()) a.fileSystem = fs->asString()->text();
    if (fs && fs->asDictionary()) a.fileSpecification = Ref<PdfDictionary>(fs->asDictionary());
    std::string icon = annotation->getName("Name");
    // An absent or empty /Name keeps the default icon name.
    if (!icon.empty()) a.iconName = icon;
    return a;
}

PdfFileAttachment::PdfFileAttachment() : m_specification(std::make_shared<PdfFileSpecification>()) {}

PdfFileAttachment::PdfFileAttachment(std::shared_ptr<PdfFileSpecification> specification)
    : m_specification(specification ? std::move(specification) : std::make_shared<PdfFileSpecification>()) {}

int32_t PdfFileAttachment::size() const {
    int32_t size = m_specification->data().size();
    // An undefined or negative size from the data reads as 0, which sizeText turns into an empty
    // text.
    return size == kUndefined || size < 0 ? 0 : size;
}

std::string PdfFileAttachment::formatSize(int64_t bytes) {
    if (bytes <= 0) return {};
    struct Unit {
        int64_t size;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1073741824, "GB"}, {1048576, "MB"}, {1024, "KB"}};
    double value = double(bytes);
    const char* unit = "字节";
    for (const Unit& u : kUnits) {
        // The test is strictly greater, so exactly 1024 bytes stays a byte count. 1536 bytes fails
        // the GB and MB tests, passes 1024 and gives 1.5 KB.
        if (bytes > u.size) {
            value = double(bytes) / double(u.size);
            unit = u.name;
            break;
        }
    }
    // "##0.##": at most two decimals, no trailing zeros, no grouping, a point whatever the locale.
    char text[64];
    std::string number(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr);
    // Trailing zeros stop at the decimal point, which fixed notation with two decimals always
    // writes: 1.50 becomes 1.5, and 1024.00 becomes 1024. and then 1024.
    while (!number.empty() && number.back() == '0')
        number.pop_back();
    if (!number.empty() && number.back() == '.') number.pop_back();
    return number + " " + unit;
}

std::string PdfFileAttachment::formatDateTime(double date) {
    if (date == kNoDate) return {};
    PdfUtils::DateParts p = PdfUtils::decodeDate(date);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
    return text;
}

void PdfFileAttachment::loadFromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PdfException("Cannot open file " + path.string() + ": " + std::strerror(errno));
    // Reads the whole file as raw bytes; the name and data are set only after the read succeeded,
    // so a failed load leaves the attachment unchanged.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw PdfException("Cannot read file " + path.string());
    setFileName(path.filename().string());
    setData(std::move(bytes));
}

void PdfFileAttachment::loadFromStream(std::istream& in) {
    std::streampos start = in.tellg();
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Clears any error flags left by reading to the end, so the seek back can take effect. A
    // stream whose position cannot be told reports -1 and stays where reading stopped.
    in.clear();
    if (start != std::streampos(-1)) in.seekg(start);
    setData(buffer.str());
}

void PdfFileAttachment::saveToFile(const std::filesystem::path& path) const {
    // Replaced only once completely written; a symbolic link keeps pointing to the new contents.
    const std::string& bytes = data();
    writeFileSafely(path.string(), [&](PdfOutputStream& out) { out.write(bytes); });
}

void PdfFileAttachment::saveToStream(std::ostream& out) const {
    const std::string& bytes = data();
    // Writes the bytes unchanged; data() may throw PdfException before anything is written.
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace pdf
