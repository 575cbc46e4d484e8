// Object lookup, lazy loading, object streams and lost-object search of the repository.
// Cross-reference reading and repair live in PdfCrossReferenceReader.cpp.
#include "pdf/base/PdfDocumentRepository.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <cstring>

namespace pdf {

namespace {

// Gives an object read as indirect object `number` its identity. Parsed booleans are shared
// instances, so an indirect one is numbered on a copy of its own.
Ref<PdfBase> numbered(Ref<PdfBase> value, int32_t number, int32_t generation) {
    if (const PdfBoolean* b = value ? value->asBoolean() : nullptr) value = makeRef<PdfBoolean>(b->value());
    // A null value passes through without a number.
    if (value) value->setNumber(number, generation);
    return value;
}

// Objects being loaded on this thread. A lookup of one of them (a /Length that refers to its own
// stream, an object stream that lists itself) gives none instead of recursing.
thread_local std::vector<std::pair<const void*, int32_t>> t_loading;

// Loads nested deeper than this (a /Length in a stream whose /Length is in another stream ...)
// give none, so a chain built to exhaust the stack ends early.
constexpr size_t kMaxNestedLoads = 32;

// Scoped marker for one load. It registers (owner, number) on this thread for its lifetime. It
// stays inactive when the same pair is already loading or when the nesting limit is reached, and
// callers must then give up. Keying by owner keeps two repositories loading the same number from
// blocking each other.
class LoadingGuard {
public:
    LoadingGuard(const void* owner, int32_t number) : m_owner(owner), m_number(number) {
        if (t_loading.size() >= kMaxNestedLoads) return;
        for (auto& e : t_loading)
            if (e.first == owner && e.second == number) {
                m_active = false;
                return;
            }
        t_loading.emplace_back(owner, number);
        m_active = true;
    }
    ~LoadingGuard() {
        if (!m_active) return;
        // The constructor never adds a duplicate pair, so at most one entry matches. Searching
        // from the back finds it quickly under stack-like nesting.
        for (auto it = t_loading.end(); it != t_loading.begin();) {
            --it;
            if (it->first == m_owner && it->second == m_number) {
                t_loading.erase(it);
                break;
            }
        }
    }
    bool active() const { return m_active; }

private:
    const void* m_owner;
    int32_t m_number;
    bool m_active = false;
};

// Reads unsigned decimal digits (saturating); false when there are none.
bool readDigits(std::string_view data, size_t& pos, int64_t& value) {
    size_t start = pos;
    value = 0;
    while (pos < data.size() && PdfUtils::isDigit(data[pos])) {
        if (value < (int64_t(1) << 40)) value = value * 10 + (data[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// Decoded object streams are bounded; what lies beyond is treated as truncated.
constexpr size_t kMaxObjectStreamData = size_t(256) << 20;

} // namespace

// m_data is a view of the string that m_file owns, so it stays valid as long as the repository
// holds m_file.
PdfDocumentRepository::PdfDocumentRepository(std::string bytes)
    : m_file(std::make_shared<const std::string>(std::move(bytes))), m_data(*m_file) {}

PdfDocumentRepository::~PdfDocumentRepository() = default;

// A generation of kUndefined accepts any generation. The number must match exactly.
bool PdfDocumentRepository::isObjectHeaderAt(size_t offset, int32_t number, int32_t generation) const {
    std::string_view d = m_data;
    size_t p = offset;
    // A stated offset that lands on the line end in front of the object is accepted.
    for (int k = 0; k < 4 && p < d.size() && PdfUtils::isWhiteSpace(d[p]); ++k)
        ++p;
    // Rejects an offset that lands inside a longer number. For example, an offset pointing at "2 0
    // obj" within "12 0 obj" sees '1' before it and fails.
    if (p < d.size() && p > 0 && PdfUtils::isDigit(d[p - 1])) return false;
    int64_t n = 0, g = 0;
    if (!readDigits(d, p, n)) return false;
    if (p >= d.size() || !PdfUtils::isWhiteSpace(d[p])) return false;
    while (p < d.size() && PdfUtils::isWhiteSpace(d[p]))
        ++p;
    if (!readDigits(d, p, g)) return false;
    while (p < d.size() && PdfUtils::isWhiteSpace(d[p]))
        ++p;
    if (d.substr(p, 3) != "obj") return false;
    return n == number && (generation == kUndefined || g == generation);
}

// Parses "n g obj value" at offset. Objects are decrypted with the installed handler, except the
// encryption dictionary itself. Parse failures, a null value or a bare keyword give nullptr. A
// plain reference is returned unnumbered. Change marks are cleared, so a freshly read object is
// not reported by changedObjectNumbers.
Ref<PdfBase> PdfDocumentRepository::readObjectAt(size_t offset, int32_t number, int32_t generation) {
    PdfParser parser(m_data, offset);
    parser.setSource(m_file);
    parser.setResolver(this);
    IPdfEncryptionInfo* encryption = (m_security && number != m_encryptNumber) ? m_security : nullptr;
    parser.setEncryption(encryption, number, generation);
    try {
        auto n = parser.readObject();
        auto g = parser.readObject();
        if (!n || !g || !n->asNumber() || !g->asNumber()) return nullptr;
        parser.skipSpaces(true);
        if (parser.readWord() != "obj") return nullptr;
        auto value = parser.readObject();
        if (!value || value->objectType() == PdfBaseType::CommandName || value->isNull()) return nullptr;
        if (value->objectType() == PdfBaseType::IndirectReference) return value;
        value = numbered(std::move(value), number, generation);
        if (auto s = value->asStream()) s->dictionary()->setNumber(number, generation);
        clearChangeMarks(*value);
        return value;
    } catch (const PdfAbortException&) {
        return nullptr;
    }
}

// The first four calls scan the bytes backwards for the exact "n g obj" text. After that, a header
// index is built once from scanObjectHeaders and used for every later lookup. A later header of
// the same number overwrites an earlier one in the index.
int64_t PdfDocumentRepository::searchObject(int32_t number, int32_t generation) {
    constexpr int kSearchesBeforeIndex = 4;
    if (++m_searches > kSearchesBeforeIndex) {
        if (!m_indexBuilt) {
            for (auto& [n, at] : scanObjectHeaders())
                m_headerIndex[n] = int64_t(at);
            m_indexBuilt = true;
        }
        auto it = m_headerIndex.find(number);
        if (it != m_headerIndex.end() && isObjectHeaderAt(size_t(it->second), number, generation))
            return it->second;
        return -1;
    }
    std::string pattern = std::to_string(number) + " " + std::to_string(generation) + " obj";
    std::string_view d = m_data;
    // The last definition in the file is the newest one.
    size_t p = d.rfind(pattern);
    while (p != std::string_view::npos) {
        // For example, the pattern "5 0 obj" also matches inside "15 0 obj" one byte in. The digit
        // before it rejects that match, and the search goes on backwards.
        if (p == 0 || !PdfUtils::isDigit(d[p - 1])) return int64_t(p);
        p = d.rfind(pattern, p - 1);
    }
    return -1;
}

// The caller holds m_lock. A Loaded entry returns its cached object. An InFile or Compressed entry
// is read once and then turned into a Loaded entry.
Ref<PdfBase> PdfDocumentRepository::loadLocked(int32_t number) {
    auto it = m_entries.find(number);
    if (it == m_entries.end()) return nullptr;
    Entry e = it->second; // copied: nested loads may add entries
    switch (e.kind) {
    case EntryKind::Free:
        return nullptr;
    case EntryKind::Loaded:
        return e.object;
    case EntryKind::InFile: {
        LoadingGuard guard(this, number);
        if (!guard.active()) return nullptr;
        Ref<PdfBase> object;
        auto tryAt = [&](int64_t offset) {
            if (offset < 0 || size_t(offset) >= m_data.size()) return false;
            if (!isObjectHeaderAt(size_t(offset), number, e.generation)) return false;
            object = readObjectAt(size_t(offset), number, e.generation);
            return bool(object);
        };
        // The stated offset is tried first, then the same offset counted from the header. For
        // example, with 10 bytes before "%PDF-", m_positionOffset is -10, so a stated 100 is also
        // tried at 110.
        bool ok = tryAt(e.offset) || (m_positionOffset != 0 && tryAt(e.offset - m_positionOffset));
        if (!ok) {
            auto found = m_foundOffsets.find(number);
            int64_t at = found != m_foundOffsets.end() ? found->second : searchObject(number, e.generation);
            if (at >= 0) {
                m_foundOffsets[number] = at;
                ok = tryAt(at);
            }
        }
        // The slot is looked up only now, after any nested loads have changed the table.
        auto& slot = m_entries[number];
        if (!ok) {
            // Not readable anywhere: remembered as free so the file is not searched again.
            slot.kind = EntryKind::Free;
            return nullptr;
        }
        slot.kind = EntryKind::Loaded;
        slot.loadedFrom = EntryKind::InFile;
        slot.object = object;
        return object;
    }
    case EntryKind::Compressed: {
        LoadingGuard guard(this, number);
        if (!guard.active()) return nullptr;
        const ObjectStream* os = openObjectStream(e.streamNumber);
        // When the holding stream cannot be opened, the entry stays Compressed and is not marked
        // free.
        if (!os) return nullptr;
        Ref<PdfBase> object;
        // Fast path: the stated index holds this number. Otherwise a linear scan is used, where
        // the last pair with the number wins.
        if (e.index >= 0 && size_t(e.index) < os->objects.size() && os->objects[e.index].first == number) {
            object = os->objects[e.index].second;
        } else {
            for (auto& [n, o] : os->objects)
                if (n == number) object = o;
        }
        if (!object) return nullptr;
        auto& slot = m_entries[number];
        slot.kind = EntryKind::Loaded;
        slot.loadedFrom = EntryKind::Compressed;
        slot.object = object;
        return object;
    }
    }
    return nullptr;
}

// Parsed streams are cached by number, and a failed open is not cached, so it is retried later.
// The ObjectStream sits behind a unique_ptr, so the returned pointer survives later insertions. It
// becomes invalid when m_objectStreams is cleared.
const PdfDocumentRepository::ObjectStream* PdfDocumentRepository::openObjectStream(int32_t streamNumber) {
    auto cached = m_objectStreams.find(streamNumber);
    if (cached != m_objectStreams.end()) return cached->second.get();
    auto object = loadLocked(streamNumber);
    if (!object || !object->asStream()) return nullptr;
    auto result = parseObjectStream(*object->asStream());
    auto* raw = result.get();
    m_objectStreams[streamNumber] = std::move(result);
    return raw;
}

// The stream is usable when it has /N and /First, or, without /N, has /First and /Type /ObjStm.
// Its objects are parsed without decryption and with generation 0.
std::unique_ptr<PdfDocumentRepository::ObjectStream>
PdfDocumentRepository::parseObjectStream(PdfStream& stream) {
    auto* dict = stream.dictionary();
    auto result = std::make_unique<ObjectStream>();
    int32_t count = dict->getInteger("N");
    int32_t first = dict->getInteger("First");
    bool usable = count != kUndefined ? first != kUndefined
                                      : (first != kUndefined && dict->getName("Type") == "ObjStm");
    if (usable && first >= 0) {
        std::string data = stream.decodedData(true, kMaxObjectStreamData);
        // Without /N, the count starts from the data size and is clamped just below.
        if (count == kUndefined) count = int32_t(std::min<size_t>(data.size() / 4, INT32_MAX));
        // Every pair takes at least four bytes ("n o "), which bounds /N by the data.
        int64_t maxCount = int64_t(std::min<size_t>(data.size(), size_t(first))) / 4 + 1;
        int64_t n = std::clamp<int64_t>(count, 0, maxCount);
        PdfParser header(data);
        std::vector<std::pair<int32_t, int64_t>> pairs;
        pairs.reserve(size_t(n));
        for (int64_t i = 0; i < n; ++i) {
            Ref<PdfBase> num, off;
            try {
                num = header.readObject();
                off = header.readObject();
            } catch (const PdfAbortException&) {
                break; // a malformed header: the pairs read so far still count
            }
            if (!num || !off) break;
            auto* a = num->asInteger();
            auto* b = off->asInteger();
            // A skipped pair still uses one of the n iterations.
            if (!a || !b || a->value() < 0 || b->value() < 0) continue; // not integers: skipped
            pairs.emplace_back(a->value(), b->value());
        }
        for (auto& [num, off] : pairs) {
            int64_t at = int64_t(first) + off;
            Ref<PdfBase> value;
            // An offset beyond the data leaves the value null, but the pair is still listed.
            if (at < int64_t(data.size())) {
                PdfParser parser(data, size_t(at));
                parser.setResolver(this);
                parser.setEncryption(nullptr, num, 0);
                try {
                    value = parser.readObject();
                } catch (const PdfAbortException&) {
                    value = nullptr;
                }
            }
            if (value && (value->isNull() || value->objectType() == PdfBaseType::CommandName))
                value = nullptr;
            if (value && value->objectType() != PdfBaseType::IndirectReference) {
                value = numbered(std::move(value), num, 0);
                clearChangeMarks(*value);
            }
            // Null values are kept, so each object's position here matches its pair's position in
            // the header.
            result->objects.emplace_back(num, value);
        }
    }
    return result;
}

// Reads the object afresh from the file bytes, ignoring any loaded or edited copy. Nothing read
// here is cached in the entry table or the object-stream cache.
Ref<PdfBase> PdfDocumentRepository::originalObject(int32_t number) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_entries.find(number);
    if (it == m_entries.end()) return nullptr;
    const Entry e = it->second;
    const EntryKind from = e.kind == EntryKind::Loaded ? e.loadedFrom : e.kind;
    if (from == EntryKind::InFile) {
        auto found = m_foundOffsets.find(number);
        int64_t at = found != m_foundOffsets.end() ? found->second : e.offset;
        if (at < 0 || size_t(at) >= m_data.size()) return nullptr;
        // Here the shifted offset is tried only after the stored one fails, as in loadLocked.
        if (!isObjectHeaderAt(size_t(at), number, e.generation)) {
            at -= m_positionOffset;
            if (at < 0 || size_t(at) >= m_data.size() || !isObjectHeaderAt(size_t(at), number, e.generation))
                return nullptr;
        }
        return readObjectAt(size_t(at), number, e.generation);
    }
    if (from == EntryKind::Compressed) {
        // An object stream stands in the file itself; one said to be inside another is refused.
        auto holder = m_entries.find(e.streamNumber);
        if (holder == m_entries.end()) return nullptr;
        const Entry& h = holder->second;
        if ((h.kind == EntryKind::Loaded ? h.loadedFrom : h.kind) != EntryKind::InFile) return nullptr;
        // The stream is re-read and re-parsed too, so edits to the loaded stream do not show.
        auto stream = originalObject(e.streamNumber);
        if (!stream || !stream->asStream()) return nullptr;
        auto objects = parseObjectStream(*stream->asStream());
        for (auto& [n, o] : objects->objects)
            if (n == number) return o;
    }
    return nullptr;
}

Ref<PdfBase> PdfDocumentRepository::getObject(int32_t number) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return loadLocked(number);
}

// The generation is ignored: lookup is by number alone.
Ref<PdfBase> PdfDocumentRepository::resolveReference(int32_t number, int32_t) {
    return getObject(number);
}

Ref<PdfDictionary> PdfDocumentRepository::getDictionary(int32_t number) {
    auto o = getObject(number);
    return o ? Ref<PdfDictionary>(o->dictionaryOf()) : nullptr;
}

Ref<PdfStream> PdfDocumentRepository::getStream(int32_t number) {
    auto o = getObject(number);
    return o ? Ref<PdfStream>(o->asStream()) : nullptr;
}

// The new number is one above the highest number ever recorded. For example, with maximum 41, the
// object becomes 42.
int32_t PdfDocumentRepository::addObject(Ref<PdfBase> object) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int32_t number = maxObjectNumber() + 1;
    object = numbered(std::move(object), number, 0);
    Entry e;
    e.kind = EntryKind::Loaded;
    e.object = std::move(object);
    m_entries[number] = std::move(e);
    m_maxNumber = std::max(m_maxNumber, number);
    return number;
}

// m_maxNumber is left as it is, so a removed number is not handed out again by addObject.
void PdfDocumentRepository::removeObject(int32_t number) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_entries.erase(number);
}

// Reports loaded objects that carry change marks, or whose entry records loadedFrom as Free. The
// numbers are sorted before returning.
std::vector<int32_t> PdfDocumentRepository::changedObjectNumbers() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<int32_t> out;
    for (auto& [n, e] : m_entries) {
        if (e.kind != EntryKind::Loaded || !e.object) continue;
        if (e.loadedFrom == EntryKind::Free || hasChangeMarks(*e.object)) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Compressed and added objects report 0, since only in-file entries carry a generation from the
// file.
int32_t PdfDocumentRepository::generationOf(int32_t number) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_entries.find(number);
    if (it == m_entries.end()) return 0;
    const EntryKind from = it->second.kind == EntryKind::Loaded ? it->second.loadedFrom : it->second.kind;
    return from == EntryKind::InFile ? it->second.generation : 0;
}

Ref<PdfBase> PdfDocumentRepository::trailerEncryptValue() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_trailer ? m_trailer->getRaw("Encrypt") : nullptr;
}

// The first obstacle found wins: repair, then a looping chain, then a misplaced section, then
// shifted offsets.
PdfDocumentRepository::AppendObstacle PdfDocumentRepository::appendObstacle() const {
    if (m_repaired) return AppendObstacle::Repaired;
    if (m_chainLoops) return AppendObstacle::ChainLoops;
    if (m_sectionMisplaced) return AppendObstacle::SectionMisplaced;
    if (m_headerPosition != 0 || m_positionOffset != 0) return AppendObstacle::BytesBeforeHeader;
    return AppendObstacle::None;
}

bool PdfDocumentRepository::isLoaded(int32_t number) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_entries.find(number);
    return it != m_entries.end() && it->second.kind == EntryKind::Loaded;
}

size_t PdfDocumentRepository::objectCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_entries.size();
}

int32_t PdfDocumentRepository::maxObjectNumber() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_maxNumber;
}

// Not-yet-loaded entries are included. Free ones, including those marked free after failed loads,
// are not.
std::vector<int32_t> PdfDocumentRepository::objectNumbers() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<int32_t> numbers;
    numbers.reserve(m_entries.size());
    for (auto& [n, e] : m_entries)
        if (e.kind != EntryKind::Free) numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A dictionary given directly in the trailer is already set by useTrailer. A referenced one is
// loaded here once and cached.
Ref<PdfDictionary> PdfDocumentRepository::encryptionDictionary() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_encryptDictionary && m_encryptNumber != kUndefined) {
        // Read before any handler exists, so nothing in it is decrypted.
        auto o = loadLocked(m_encryptNumber);
        if (o) m_encryptDictionary = o->dictionaryOf();
    }
    return m_encryptDictionary;
}

// A reference is followed both for /ID and for its first element. A missing array, an empty array
// or a non-string first element gives an empty string.
std::string PdfDocumentRepository::firstFileId() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_trailer) return {};
    auto id = m_trailer->getRaw("ID");
    if (id && id->asReference()) id = loadLocked(id->number());
    if (!id || !id->asArray() || id->asArray()->count() < 1) return {};
    auto first = id->asArray()->raw(0);
    if (first && first->asReference()) first = loadLocked(first->number());
    if (first && first->asString()) return first->asString()->bytes();
    return {};
}

// encryptionDictionary() runs before m_security is set, so the encryption dictionary is loaded and
// cached without decryption.
void PdfDocumentRepository::setSecurityHandler(PdfSecurityHandler* handler) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    encryptionDictionary();
    m_security = handler;
    // Objects read so far were read without decryption: read them again when asked.
    for (auto& [n, e] : m_entries) {
        if (e.kind != EntryKind::Loaded || n == m_encryptNumber) continue;
        // Objects added through addObject keep their loaded copies. Only objects that came from
        // the file are reset.
        if (e.loadedFrom == EntryKind::InFile || e.loadedFrom == EntryKind::Compressed) {
            e.kind = e.loadedFrom;
            e.object = nullptr;
        }
    }
    m_objectStreams.clear();
}

// In-file objects give (offset, -1), preferring an offset found by search. Compressed objects give
// (the holding stream's stated offset, index). Anything else gives (-1, 0).
std::pair<int64_t, int32_t> PdfDocumentRepository::filePosition(int32_t number) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_entries.find(number);
    if (it == m_entries.end()) return {-1, 0};
    const Entry& e = it->second;
    EntryKind kind = e.kind == EntryKind::Loaded ? e.loadedFrom : e.kind;
    if (kind == EntryKind::InFile) {
        auto found = m_foundOffsets.find(number);
        return {found != m_foundOffsets.end() ? found->second : e.offset, -1};
    }
    if (kind == EntryKind::Compressed) {
        auto stream = m_entries.find(e.streamNumber);
        if (stream == m_entries.end()) return {-1, 0};
        return {stream->second.offset, e.index};
    }
    return {-1, 0};
}

// Answers true whenever it cannot rule the text out: for entries not in the InFile state
// (including ones already loaded), for offsets outside the data, and when the dictionary fills the
// whole window.
bool PdfDocumentRepository::mayContain(int32_t number, std::string_view text) const {
    // Page and page tree dictionaries rarely pass a few kilobytes, and salvage looks at every
    // object of a file: reading the bytes first spares parsing fonts and images.
    constexpr size_t kWindow = 16384;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_entries.find(number);
    if (it == m_entries.end()) return false;
    const Entry& e = it->second;
    if (e.kind != EntryKind::InFile || e.offset < 0 || size_t(e.offset) >= m_data.size()) return true;
    std::string_view head = std::string_view(m_data).substr(size_t(e.offset), kWindow);
    // The dictionary ends where its stream data begins.
    if (size_t s = head.find("stream"); s != std::string_view::npos) head = head.substr(0, s);
    // A full 16384-byte window with no "stream" may hold a longer dictionary, so it counts as a
    // possible match.
    return head.find(text) != std::string_view::npos || head.size() == kWindow;
}

// Tries object numbers in ascending order and returns the first dictionary whose /Type is Catalog
// and that has /Pages. Loading a candidate that fails marks its entry free.
int32_t PdfDocumentRepository::findCatalogNumber() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (int32_t n : objectNumbers()) {
        auto it = m_entries.find(n);
        if (it == m_entries.end()) continue;
        if (it->second.kind == EntryKind::InFile) {
            // Cheap test on the bytes before parsing.
            size_t at = size_t(std::clamp<int64_t>(it->second.offset, 0, int64_t(m_data.size())));
            std::string_view head = std::string_view(m_data).substr(at, 512);
            if (head.find("Catalog") == std::string_view::npos) continue;
        }
        auto o = loadLocked(n);
        auto* d = o ? o->dictionaryOf() : nullptr;
        if (d && d->getName("Type") == "Catalog" && d->contains("Pages")) return n;
    }
    return kUndefined;
}

} // namespace pdf
