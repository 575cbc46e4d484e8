/*
 * Turns an information dictionary into an XMP packet. buildXmpPacket reads the text entries
 * through getTextString and escapes them for XML. It passes the two date entries through
 * xmpDateFromPdfDate, which rewrites a PDF date string into the hyphen-and-colon XMP form. The
 * packet is built as one string in a fixed element order. The date and keyword elements are left
 * out when empty, while the other elements are written even when their text is empty.
 */
#include "pdf/model/PdfMetadata.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/base/PdfXmlEscape.h"

#include <cctype>

namespace pdf {

namespace {

// True when the n characters from pos exist and are all ASCII digits; the bound check comes first,
// so a short string fails instead of being read past its end.
bool digits(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

} // namespace

std::string xmpDateFromPdfDate(std::string_view d) {
    // The "D:" prefix is optional. Without four year digits the result is empty, and
    // buildXmpPacket then omits the element.
    if (d.substr(0, 2) == "D:") d.remove_prefix(2);
    if (!digits(d, 0, 4)) return {};
    std::string out(d.substr(0, 4));
    // Month, day, hour, minute, second: each optional, two digits.
    static const char* separators[] = {"-", "-", "T", ":", ":"};
    static const char* defaults[] = {"01", "01", "00", "00", "00"};
    size_t pos = 4;
    // A missing field takes its default and pos stays where it is, so the remaining fields are
    // still read from that point. Example: "D:2024053112" has year 2024, month 05, day 31 and hour
    // 12, then defaults for minute and second, giving "2024-05-31T12:00:00".
    for (int i = 0; i < 5; ++i) {
        out += separators[i];
        if (digits(d, pos, 2)) {
            out += d.substr(pos, 2);
            pos += 2;
        } else {
            out += defaults[i];
        }
    }
    // An offset needs a sign and two hour digits. One apostrophe after the hours is skipped and
    // missing minutes become 00, so "+08'00'" and "+08" both give "+08:00". A lone Z is copied,
    // and anything else after the seconds is dropped.
    if (pos < d.size() && (d[pos] == '+' || d[pos] == '-') && digits(d, pos + 1, 2)) {
        out += d[pos];
        out += d.substr(pos + 1, 2);
        size_t m = pos + 3;
        if (m < d.size() && d[m] == '\'') ++m;
        out += ':';
        out += digits(d, m, 2) ? std::string(d.substr(m, 2)) : std::string("00");
    } else if (pos < d.size() && d[pos] == 'Z') {
        out += 'Z';
    }
    return out;
}

std::string buildXmpPacket(const PdfDictionary& info) {
    // Every text entry is escaped before it goes into element content.
    auto text = [&](std::string_view key) { return xmlEscape(info.getTextString(key)); };
    auto date = [&](std::string_view key) {
        // The date entry's bytes are taken as a string before conversion; an absent or unreadable
        // date yields an empty string.
        return xmpDateFromPdfDate(PdfUtils::convertToStr(info.getBytes(key)));
    };
    std::string x;
    x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 5.5.0\">\n";
    x += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    x += "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
         " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    // An empty date, whether absent or unreadable, produces no element at all.
    std::string created = date("CreationDate"), modified = date("ModDate");
    if (!created.empty()) x += "   <xmp:CreateDate>" + created + "</xmp:CreateDate>\n";
    if (!modified.empty()) x += "   <xmp:ModifyDate>" + modified + "</xmp:ModifyDate>\n";
    x += "   <xmp:CreatorTool>" + text("Creator") + "</xmp:CreatorTool>\n";
    x += "   <pdf:Producer>" + text("Producer") + "</pdf:Producer>\n";
    std::string keywords = text("Keywords");
    if (!keywords.empty()) x += "   <pdf:Keywords>" + keywords + "</pdf:Keywords>\n";
    x += "   <dc:creator><rdf:Seq><rdf:li>" + text("Author") + "</rdf:li></rdf:Seq></dc:creator>\n";
    x += "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text("Subject") +
         "</rdf:li></rdf:Alt></dc:description>\n";
    x += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text("Title") +
         "</rdf:li></rdf:Alt></dc:title>\n";
    x += "   <dc:format>application/pdf</dc:format>\n";
    x += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
    x += "<?xpacket end=\"w\"?>";
    return x;
}

} // namespace pdf
