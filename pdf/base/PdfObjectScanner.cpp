#include "pdf/base/PdfObjectScanner.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfUtils.h"

namespace pdf {

using PdfUtils::isDigit;
using PdfUtils::isWhiteSpace;

namespace {

// Gives an object read as indirect object `number` its identity. Parsed booleans are shared
// instances, so an indirect one is numbered on a copy of its own.
Ref<PdfBase> numbered(Ref<PdfBase> value, int32_t number, int32_t generation) {
    if (const PdfBoolean* b = value ? value->asBoolean() : nullptr) value = makeRef<PdfBoolean>(b->value());
    if (value) value->setNumber(number, generation);
    return value;
}

struct Header {
    size_t start; // first digit of the number
    size_t body;  // just after "obj"
    int32_t number, generation;
};

bool isTokenBoundary(std::string_view d, size_t pos) {
    return pos >= d.size() || isWhiteSpace(d[pos]) || PdfUtils::isDelimiter(d[pos]);
}

// Reads the digits that end just before pos (after skipping whitespace backwards). Returns
// the start of the digits, or npos.
size_t digitsBefore(std::string_view d, size_t pos, int64_t& value) {
    size_t p = pos;
    size_t spaces = 0;
    while (p > 0 && isWhiteSpace(d[p - 1])) {
        --p;
        ++spaces;
    }
    if (spaces == 0) return std::string_view::npos;
    size_t end = p;
    while (p > 0 && isDigit(d[p - 1]) && end - p < 10)
        --p;
    if (p == end || (p > 0 && isDigit(d[p - 1]))) return std::string_view::npos;
    value = 0;
    for (size_t i = p; i < end; ++i)
        value = value * 10 + (d[i] - '0');
    return p;
}

// The "n g obj" header whose keyword starts at pos, if there is one.
bool headerAt(std::string_view d, size_t pos, Header& h) {
    if (!isTokenBoundary(d, pos + 3)) return false;
    int64_t gen = 0, num = 0;
    size_t genStart = digitsBefore(d, pos, gen);
    if (genStart == std::string_view::npos) return false;
    size_t numStart = digitsBefore(d, genStart, num);
    if (numStart == std::string_view::npos) return false;
    if (numStart > 0 && !isWhiteSpace(d[numStart - 1]) && !PdfUtils::isDelimiter(d[numStart - 1]))
        return false;
    if (num > INT32_MAX || gen > 65535) return false;
    h = {numStart, pos + 3, int32_t(num), int32_t(gen)};
    return true;
}

} // namespace

PdfObjectScanner::PdfObjectScanner(std::string_view data) : m_data(data) {
    scan();
}

Ref<PdfBase> PdfObjectScanner::parseAt(size_t headerOffset, size_t bodyOffset, size_t* end) {
    (void)headerOffset;
    PdfParser parser(m_data, bodyOffset);
    parser.setResolver(this, true);
    Ref<PdfBase> object;
    try {
        parser.skipSpaces(true);
        if (m_data.substr(parser.position(), 6) == "endobj") {
            object = PdfNull::instance(); // an empty object is null
        } else {
            object = parser.readObject();
        }
    } catch (const PdfAbortException&) {
        object = nullptr;
    }
    if (end) *end = parser.position();
    return object;
}

void PdfObjectScanner::scan() {
    std::vector<Header> headers;
    for (size_t pos = m_data.find("obj"); pos != std::string_view::npos; pos = m_data.find("obj", pos + 3)) {
        Header h;
        if (headerAt(m_data, pos, h)) headers.push_back(h);
    }
    for (auto& h : headers)
        m_headers[h.number] = {h.start, h.body};
    m_objects.reserve(headers.size());
    size_t parsedUpTo = 0;
    for (auto& h : headers) {
        if (h.start < parsedUpTo) continue; // inside the data of an object already read
        size_t end = h.body;
        m_loading.insert(h.number);
        Ref<PdfBase> object = parseAt(h.start, h.body, &end);
        m_loading.erase(h.number);
        if (object) {
            object = numbered(std::move(object), h.number, h.generation);
            parsedUpTo = end;
        }
        m_objects.push_back({h.number, h.generation, h.start, object});
    }
    // Later revisions win: the last header that was read as an object.
    m_headers.clear();
    for (auto& o : m_objects) {
        size_t body = m_data.find("obj", o.offset) + 3;
        m_headers[o.number] = {o.offset, body};
    }
}

Ref<PdfBase> PdfObjectScanner::find(int32_t number) const {
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        if (it->number == number && it->object) return it->object;
    return nullptr;
}

Ref<PdfBase> PdfObjectScanner::resolveReference(int32_t number, int32_t) {
    if (!m_objects.empty()) {
        if (auto o = find(number)) return o;
    }
    auto it = m_headers.find(number);
    // A reference back to an object being read (a /Length that names its own stream) is none.
    if (it == m_headers.end() || m_loading.count(number) || m_loading.size() > 32) return nullptr;
    m_loading.insert(number);
    Ref<PdfBase> object = parseAt(it->second.first, it->second.second, nullptr);
    m_loading.erase(number);
    return object;
}

std::string PdfObjectScanner::kindName(const PdfBase* o) {
    if (!o) return "invalid";
    switch (o->objectType()) {
    case PdfBaseType::Array:
        return "array";
    case PdfBaseType::Boolean:
        return "boolean";
    case PdfBaseType::Double:
        return "real";
    case PdfBaseType::Dictionary:
        return "dictionary";
    case PdfBaseType::IndirectReference:
        return "reference";
    case PdfBaseType::Integer:
        return "integer";
    case PdfBaseType::Name:
        return "name";
    case PdfBaseType::Null:
        return "null";
    case PdfBaseType::Stream:
        return "stream";
    case PdfBaseType::String:
        return "string";
    case PdfBaseType::Comment:
        return "comment";
    default:
        return "keyword";
    }
}

} // namespace pdf
