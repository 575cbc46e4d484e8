// Reading the file structure: header, "startxref", the chain of cross-reference sections
// (classic tables, cross-reference streams, hybrid files), trailers, and the repair scan that
// rebuilds the object table from the bytes (ISO 32000-1 §7.5).
#include "pdf/base/PdfDocumentRepository.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <unordered_set>

namespace pdf {

namespace {

using PdfUtils::isDigit;
using PdfUtils::isWhiteSpace;

constexpr int kNearbySearch = 60;     // bytes searched around a stated section offset
constexpr size_t kMaxSections = 4096; // sections followed through /Prev
constexpr size_t kMaxXRefStreamData = size_t(256) << 20;

bool isBoundary(std::string_view d, size_t pos) {
    return pos >= d.size() || isWhiteSpace(d[pos]) || PdfUtils::isDelimiter(d[pos]);
}

// "xref" as a keyword of its own (not the tail of "startxref").
bool isXRefKeywordAt(std::string_view d, size_t pos) {
    if (d.compare(pos, 4, "xref") != 0 || pos + 4 > d.size()) return false;
    if (pos > 0 && !isWhiteSpace(d[pos - 1]) && !PdfUtils::isDelimiter(d[pos - 1])) return false;
    return isBoundary(d, pos + 4);
}

bool readNumberAt(std::string_view d, size_t& pos, int64_t& value) {
    size_t start = pos;
    value = 0;
    while (pos < d.size() && isDigit(d[pos])) {
        if (value < (int64_t(1) << 40)) value = value * 10 + (d[pos] - '0');
        ++pos;
    }
    return pos > start;
}

void skipWhite(std::string_view d, size_t& pos) {
    while (pos < d.size() && isWhiteSpace(d[pos]))
        ++pos;
}

int64_t numberValue(const Ref<PdfBase>& o, int64_t def) {
    if (!o || !o->asNumber()) return def;
    double v = o->asNumber()->doubleValue();
    if (!(v >= -9.0e15 && v <= 9.0e15)) return def;
    return int64_t(v);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return INT64_MAX;
    return r;
}

} // namespace

// ---- header and startxref ---------------------------------------------------------------------

void PdfDocumentRepository::readHeader() {
    std::string_view d = m_data;
    size_t pos = d.find("%PDF-");
    if (pos == std::string_view::npos) pdfAbort();
    m_headerPosition = pos;
    m_positionOffset = -int64_t(pos);
    std::string_view v = d.substr(pos + 5, 3);
    if (v.size() == 3 && v[0] == '1' && v[1] == '.' && v[2] >= '0' && v[2] <= '7')
        m_version = std::string(v);
    else
        m_version = "1.7";
}

int64_t PdfDocumentRepository::findStartXRef() const {
    std::string_view d = m_data;
    size_t p = d.rfind("startxref");
    while (p != std::string_view::npos) {
        size_t q = p + 9;
        skipWhite(d, q);
        int64_t value = 0;
        if (readNumberAt(d, q, value)) return value;
        if (p == 0) break;
        p = d.rfind("startxref", p - 1);
    }
    return -1;
}

// ---- the chain ----------------------------------------------------------------------------------

void PdfDocumentRepository::addEntry(int32_t number, Entry entry, bool replace) {
    if (number < 0 || number > kMaxObjectNumber) return;
    if (!replace && m_entries.count(number)) return;
    m_entries[number] = std::move(entry);
    m_maxNumber = std::max(m_maxNumber, number);
}

void PdfDocumentRepository::readCrossReferences() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int64_t offset = findStartXRef();
    if (offset < 0) pdfAbort();
    m_lastSectionOffset = offset;
    std::vector<int64_t> visited;
    std::vector<Ref<PdfDictionary>> trailers;
    while (offset >= 0 && visited.size() < kMaxSections) {
        // A /Prev that leads back to a section already read ends the chain.
        if (std::find(visited.begin(), visited.end(), offset) != visited.end()) {
            m_chainLoops = true;
            break;
        }
        visited.push_back(offset);
        Ref<PdfDictionary> trailer;
        if (!readSection(offset, trailer) || !trailer) pdfAbort();
        if (visited.size() == 1) m_lastSectionIsStream = m_sectionIsStream;
        trailers.push_back(trailer);
        offset = numberValue(trailer->getRaw("Prev"), -1);
    }
    if (trailers.empty()) pdfAbort();
    // The newest trailer rules; keys it lacks are taken from older ones.
    auto merged = trailers.front();
    for (size_t i = 1; i < trailers.size(); ++i)
        for (const char* key : {"Root", "Info", "ID", "Encrypt"})
            if (!merged->contains(key) && trailers[i]->contains(key))
                merged->set(key, trailers[i]->getRaw(key));
    useTrailer(merged);
}

bool PdfDocumentRepository::readSection(int64_t offset, Ref<PdfDictionary>& trailer) {
    std::string_view d = m_data;
    int64_t stated = saturatingAdd(offset, -m_positionOffset);
    size_t pos = size_t(std::clamp<int64_t>(stated, 0, int64_t(d.size())));
    int32_t n = 0, g = 0;
    size_t end = 0;
    auto tryAt = [&](size_t at) -> int {
        if (at >= d.size()) return 0;
        m_sectionIsStream = false;
        if (isXRefKeywordAt(d, at)) return readTableAt(at + 4, trailer) ? 1 : -1;
        m_sectionIsStream = true;
        if (readSlotAt(at, n, g, end)) return readXRefStreamAt(at, trailer) ? 1 : -1;
        return 0;
    };
    int r = tryAt(pos);
    if (r != 0) return r > 0;
    m_sectionMisplaced = true;
    m_sectionIsStream = false;
    // The stated offset is a little off: look for the keyword nearby, backwards first, and shift
    // later offsets by the same distance.
    for (int dist = 1; dist <= kNearbySearch; ++dist) {
        if (pos >= size_t(dist) && isXRefKeywordAt(d, pos - dist)) {
            m_positionOffset += dist;
            return readTableAt(pos - dist + 4, trailer);
        }
    }
    for (int dist = 1; dist <= kNearbySearch; ++dist) {
        if (pos + dist < d.size() && isXRefKeywordAt(d, pos + dist)) {
            m_positionOffset -= dist;
            return readTableAt(pos + dist + 4, trailer);
        }
    }
    // The same for a cross-reference stream: an object header at the start of a line nearby.
    for (int dist = -kNearbySearch; dist <= kNearbySearch; ++dist) {
        int64_t at = int64_t(pos) + dist;
        if (dist == 0 || at <= 0 || at >= int64_t(d.size()) || !isWhiteSpace(d[size_t(at) - 1])) continue;
        if (!isDigit(d[size_t(at)]) || !readSlotAt(size_t(at), n, g, end)) continue;
        Ref<PdfDictionary> found;
        if (readXRefStreamAt(size_t(at), found)) {
            m_sectionIsStream = true;
            m_positionOffset -= dist;
            trailer = found;
            return true;
        }
    }
    return false;
}

bool PdfDocumentRepository::readTableAt(size_t pos, Ref<PdfDictionary>& trailer) {
    std::string_view d = m_data;
    size_t p = pos;
    while (true) {
        skipWhite(d, p);
        if (p >= d.size() || !isDigit(d[p])) break;
        int64_t start = 0, count = 0;
        if (!readNumberAt(d, p, start)) return false;
        skipWhite(d, p);
        if (!readNumberAt(d, p, count)) return false;
        for (int64_t i = 0; i < count; ++i) {
            // "oooooooooo ggggg n": read by fields, so odd spacing and line ends do not matter.
            skipWhite(d, p);
            int64_t offset = 0, generation = 0;
            // A subsection that states more entries than it has ends at the next keyword.
            if (p < d.size() && !isDigit(d[p])) break;
            if (!readNumberAt(d, p, offset)) return false;
            skipWhite(d, p);
            if (!readNumberAt(d, p, generation)) return false;
            skipWhite(d, p);
            if (p >= d.size()) return false;
            char type = d[p++];
            if (i == 0 && start == 1 && offset == 0 && generation == 65535 && type == 'f') start = 0;
            int64_t number = start + i;
            if (number > kMaxObjectNumber) continue;
            Entry e;
            e.generation = int32_t(std::min<int64_t>(generation, 65535));
            if (type == 'n') {
                e.kind = EntryKind::InFile;
                e.offset = offset;
            } else if (type == 'f') {
                e.kind = EntryKind::Free;
            } else {
                continue;
            }
            addEntry(int32_t(number), e, false);
        }
    }
    trailer = parseTrailerAfter(p);
    if (!trailer) return false;
    // Hybrid file: the table's objects first, then those of the additional cross-reference stream.
    int64_t xrefStm = numberValue(trailer->getRaw("XRefStm"), -1);
    if (xrefStm >= 0) {
        size_t at =
            size_t(std::clamp<int64_t>(saturatingAdd(xrefStm, -m_positionOffset), 0, int64_t(d.size())));
        int32_t n = 0, g = 0;
        size_t end = 0;
        Ref<PdfDictionary> ignored;
        if (readSlotAt(at, n, g, end)) readXRefStreamAt(at, ignored);
    }
    return true;
}

Ref<PdfDictionary> PdfDocumentRepository::parseTrailerAfter(size_t pos) {
    std::string_view d = m_data;
    size_t t = d.find("trailer", pos);
    if (t == std::string_view::npos) return nullptr;
    PdfParser parser(d, t + 7);
    parser.setResolver(this);
    try {
        return parser.readDictionary();
    } catch (const PdfAbortException&) {
        return nullptr;
    }
}

bool PdfDocumentRepository::readXRefStreamAt(size_t pos, Ref<PdfDictionary>& trailer) {
    int32_t number = 0, generation = 0;
    size_t end = 0;
    if (!readSlotAt(pos, number, generation, end)) return false;
    auto object = readObjectAt(pos, number, generation);
    auto* stream = object ? object->asStream() : nullptr;
    if (!stream) return false;
    auto dict = stream->dictionaryRef();
    auto w = dict->getArray("W");
    if (!w || w->count() != 3) return false;
    int widths[3];
    int64_t entryWidth = 0;
    for (int i = 0; i < 3; ++i) {
        auto v = w->get(i);
        if (!v || !v->asInteger()) return false;
        widths[i] = v->asInteger()->value();
        if (widths[i] < 0 || widths[i] > 8) return false;
        entryWidth += widths[i];
    }
    if (entryWidth == 0) return false; // entries of no bytes would describe nothing
    std::vector<std::pair<int64_t, int64_t>> sections;
    if (auto index = dict->getArray("Index")) {
        for (size_t i = 0; i + 1 < index->count(); i += 2) {
            int64_t s = numberValue(index->get(i), -1), c = numberValue(index->get(i + 1), -1);
            if (s < 0 || c < 0) return false;
            sections.emplace_back(s, c);
        }
    } else {
        int64_t size = numberValue(dict->getRaw("Size"), -1);
        if (size <= 0) return false;
        sections.emplace_back(0, size);
    }
    int64_t total = 0;
    for (auto& s : sections)
        total = saturatingAdd(total, s.second);
    size_t cap = size_t(std::min<int64_t>(saturatingMul(total, entryWidth), int64_t(kMaxXRefStreamData)));
    std::string data = stream->decodedData(false, cap);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // Entries are bounded by the data: what does not fit is not there.
    size_t available = data.size() / size_t(entryWidth);
    size_t index = 0;
    for (auto& [start, count] : sections) {
        for (int64_t i = 0; i < count && index < available; ++i, ++index) {
            const unsigned char* e = bytes + index * size_t(entryWidth);
            uint64_t fields[3] = {0, 0, 0};
            for (int f = 0; f < 3; ++f) {
                for (int b = 0; b < widths[f]; ++b)
                    fields[f] = (fields[f] << 8) | *e++;
            }
            if (widths[0] == 0) fields[0] = 1;
            int64_t num = saturatingAdd(start, i);
            if (num > kMaxObjectNumber) continue;
            Entry entry;
            switch (fields[0]) {
            case 0:
                entry.kind = EntryKind::Free;
                break;
            case 1:
                entry.kind = EntryKind::InFile;
                entry.offset = int64_t(std::min<uint64_t>(fields[1], uint64_t(INT64_MAX)));
                entry.generation = int32_t(std::min<uint64_t>(fields[2], 65535));
                break;
            case 2:
                if (fields[1] > uint64_t(kMaxObjectNumber) || fields[2] > uint64_t(INT32_MAX)) continue;
                entry.kind = EntryKind::Compressed;
                m_hasObjectStreams = true;
                entry.streamNumber = int32_t(fields[1]);
                entry.index = int32_t(fields[2]);
                break;
            default:
                continue;
            }
            addEntry(int32_t(num), entry, false);
        }
    }
    trailer = dict;
    return true;
}

void PdfDocumentRepository::useTrailer(const Ref<PdfDictionary>& trailer) {
    m_trailer = trailer;
    m_rootNumber = trailer->getReferenceNumber("Root");
    m_infoNumber = trailer->getReferenceNumber("Info");
    m_encryptNumber = kUndefined;
    m_encryptDictionary = nullptr;
    auto encrypt = trailer->getRaw("Encrypt");
    if (encrypt && encrypt->asReference())
        m_encryptNumber = encrypt->number();
    else if (encrypt && encrypt->asDictionary())
        m_encryptDictionary = encrypt->asDictionary();
}

// ---- object slots and the repair scan ------------------------------------------------------

bool PdfDocumentRepository::readSlotAt(size_t pos, int32_t& number, int32_t& generation, size_t& end) const {
    std::string_view d = m_data;
    size_t p = pos;
    skipWhite(d, p);
    int64_t n = 0, g = 0;
    if (!readNumberAt(d, p, n) || p >= d.size() || !isWhiteSpace(d[p])) return false;
    skipWhite(d, p);
    if (!readNumberAt(d, p, g)) return false;
    skipWhite(d, p);
    if (d.compare(p, 3, "obj") != 0 || p + 3 > d.size() || !isBoundary(d, p + 3)) return false;
    if (n > kMaxObjectNumber || g > 65535) return false;
    number = int32_t(n);
    generation = int32_t(g);
    end = p + 3;
    return true;
}

std::vector<std::pair<int32_t, size_t>> PdfDocumentRepository::scanObjectHeaders() const {
    std::string_view d = m_data;
    std::vector<std::pair<int32_t, size_t>> found;
    for (size_t p = d.find("obj"); p != std::string_view::npos; p = d.find("obj", p + 3)) {
        if (!isBoundary(d, p + 3) || p == 0 || !isWhiteSpace(d[p - 1])) continue;
        size_t q = p;
        while (q > 0 && isWhiteSpace(d[q - 1]) && p - q < 16)
            --q;
        size_t gEnd = q;
        while (q > 0 && isDigit(d[q - 1]) && gEnd - q < 6)
            --q;
        if (q == gEnd || q == 0 || !isWhiteSpace(d[q - 1])) continue;
        while (q > 0 && isWhiteSpace(d[q - 1]) && gEnd - q < 24)
            --q;
        size_t nEnd = q;
        while (q > 0 && isDigit(d[q - 1]) && nEnd - q < 8)
            --q;
        if (q == nEnd || (q > 0 && !isWhiteSpace(d[q - 1]) && !PdfUtils::isDelimiter(d[q - 1]))) continue;
        int32_t number = 0, generation = 0;
        size_t end = 0;
        if (!readSlotAt(q, number, generation, end)) continue;
        found.emplace_back(number, q);
    }
    return found;
}

void PdfDocumentRepository::repair() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::string_view d = m_data;
    m_entries.clear();
    m_objectStreams.clear();
    m_foundOffsets.clear();
    m_maxNumber = 0;
    m_repaired = true;
    m_hasObjectStreams = false;

    // Every "n g obj" of the file, in file order: a later definition of a number wins.
    auto found = scanObjectHeaders();
    for (auto& [number, at] : found) {
        int32_t n = 0, generation = 0;
        size_t end = 0;
        readSlotAt(at, n, generation, end);
        Entry e;
        e.kind = EntryKind::InFile;
        e.offset = int64_t(at);
        e.generation = generation;
        addEntry(number, e, true);
    }

    // Whether the object's own dictionary (its first KiB, up to "stream" or "endobj") has the
    // text: not that of an object after it.
    auto headHas = [&](size_t at, std::string_view what) {
        std::string_view head = d.substr(at, 1024);
        head = head.substr(0, std::min(head.find("stream"), head.find("endobj")));
        return head.find(what) != std::string_view::npos;
    };

    // Trailer candidates in file order: classic trailers and cross-reference stream dictionaries.
    std::vector<std::pair<size_t, Ref<PdfDictionary>>> trailers;
    for (size_t p = d.find("trailer"); p != std::string_view::npos; p = d.find("trailer", p + 7)) {
        if (auto t = parseTrailerAfter(p)) trailers.emplace_back(p, t);
    }
    std::vector<int32_t> objectStreams;
    for (auto& [number, at] : found) {
        auto it = m_entries.find(number);
        if (it == m_entries.end() || it->second.offset != int64_t(at)) continue; // superseded
        if (headHas(at, "/ObjStm")) objectStreams.push_back(number);
        if (headHas(at, "/XRef")) {
            auto o = loadLocked(number);
            auto* dict = o ? o->dictionaryOf() : nullptr;
            if (dict && dict->getName("Type") == "XRef") trailers.emplace_back(at, dict);
        }
    }
    // Objects inside object streams count as defined where their stream is: an incremental
    // update that puts a new version of an object into a new object stream supersedes the
    // version written before it, in the file itself or in an older stream, and is superseded by
    // what comes after the stream. The streams are taken in file order, so a later one wins.
    std::sort(objectStreams.begin(), objectStreams.end(),
              [&](int32_t a, int32_t b) { return m_entries[a].offset < m_entries[b].offset; });
    auto definedAt = [&](const Entry& e) -> int64_t {
        const EntryKind kind = e.kind == EntryKind::Loaded ? e.loadedFrom : e.kind;
        if (kind == EntryKind::InFile) return e.offset;
        if (kind == EntryKind::Compressed) {
            auto it = m_entries.find(e.streamNumber);
            return it == m_entries.end() ? -1 : it->second.offset;
        }
        return -1;
    };
    const std::unordered_set<int32_t> streamNumbers(objectStreams.begin(), objectStreams.end());
    for (int32_t sn : objectStreams) {
        const ObjectStream* os = openObjectStream(sn);
        if (!os) continue;
        const int64_t streamAt = m_entries[sn].offset;
        for (size_t i = 0; i < os->objects.size(); ++i) {
            int32_t number = os->objects[i].first;
            if (streamNumbers.count(number)) continue; // an object stream's number stays the stream's
            auto it = m_entries.find(number);
            if (it != m_entries.end() && definedAt(it->second) > streamAt) continue;
            Entry e;
            e.kind = EntryKind::Compressed;
            m_hasObjectStreams = true;
            e.streamNumber = sn;
            e.index = int32_t(i);
            addEntry(number, e, true);
        }
    }
    std::stable_sort(trailers.begin(), trailers.end(), [](auto& a, auto& b) { return a.first < b.first; });

    // The newest trailer whose /Root names a dictionary; keys it lacks come from older ones.
    Ref<PdfDictionary> base;
    for (auto it = trailers.rbegin(); it != trailers.rend() && !base; ++it) {
        auto root = it->second->getRaw("Root");
        if (root && root->asReference()) {
            auto o = loadLocked(root->number());
            if (o && o->dictionaryOf()) base = it->second;
        }
    }
    if (!base) base = makeRef<PdfDictionary>(this);
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it)
        for (const char* key : {"Info", "ID", "Encrypt"})
            if (!base->contains(key) && it->second->contains(key)) base->set(key, it->second->getRaw(key));
    if (base->getReferenceNumber("Root") == kUndefined) {
        // No trailer names the catalog: find it among the objects. A file cut short may have
        // lost it; the document then rebuilds its pages from the page objects that are left.
        int32_t catalog = findCatalogNumber();
        if (catalog != kUndefined) base->setReference("Root", catalog, 0);
    }
    if (m_entries.empty()) pdfAbort();
    useTrailer(base);
}

} // namespace pdf
