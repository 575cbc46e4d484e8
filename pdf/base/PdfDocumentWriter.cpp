/*
 * Serialises a repository's objects into an output stream, either as a complete new file with
 * objects renumbered from 1 or as an appended revision that keeps source numbers and points back
 * through /Prev. Objects are queued as items by registerSource and registerNew as references to
 * them are written, so writeItems walks a list that keeps growing until every reachable object is
 * out; excluded or unreadable targets are dropped or written as null. Bytes gather in m_buffer,
 * and m_bufferStart holds the output offset of its first byte, so each object's location is known
 * for the cross-reference table or stream written last. replace, exclude, setEncryption and
 * setFileId only take effect when called before write or writeRevision.
 */
#include "pdf/base/PdfDocumentWriter.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectWriter.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/filters/PdfFlateLZWDecodeFilter.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace pdf {

namespace {

// Pieces larger than this bypass the writer's own buffer.
constexpr size_t kBufferLimit = 0x10000;

// True only for an indirect reference whose number is in the set; a null value or any direct value
// gives false.
bool isReferenceTo(const PdfBase* value, const std::unordered_set<int32_t>& numbers) {
    auto r = value ? value->asReference() : nullptr;
    return r && numbers.count(r->number());
}

} // namespace

PdfDocumentWriter::PdfDocumentWriter(PdfDocumentRepository& source, PdfOutputStream& out)
    : m_source(source), m_out(out) {
    // Every recorded location is m_bufferStart plus the buffer's size, so starting from the
    // stream's current position keeps offsets right when the output already holds bytes, as the
    // file's own bytes do before an appended revision.
    m_bufferStart = out.position();
}

void PdfDocumentWriter::setEncryption(PdfSecurityHandler* handler, Ref<PdfDictionary> dictionary) {
    m_encryption = handler;
    m_encryptDictionary = std::move(dictionary);
}

void PdfDocumentWriter::setFileId(std::string first, std::string second) {
    m_id1 = std::move(first);
    m_id2 = std::move(second);
}

void PdfDocumentWriter::replace(int32_t sourceNumber, Ref<PdfBase> form) {
    m_replacements[sourceNumber] = std::move(form);
}

void PdfDocumentWriter::exclude(int32_t sourceNumber) {
    m_excluded.insert(sourceNumber);
}

int32_t PdfDocumentWriter::nextNumber() {
    // In a full write an item is pushed right after its number is taken, so numbers run 1, 2, 3 …
    // with no gaps and match list position plus one; the xref table relies on this.
    return m_revision ? m_nextRevisionNumber++ : int32_t(m_items.size()) + 1;
}

int32_t PdfDocumentWriter::registerSource(int32_t number) {
    if (m_excluded.count(number)) return 0;
    // In a revision, numbers are never changed; a number outside m_revisionSources is only
    // referenced, and the file's existing copy stays in effect.
    if (m_revision) {
        // The file keeps every object the revision does not write, under its own number.
        if (m_revisionSources.count(number) && !m_sourceNumbers.count(number)) {
            m_sourceNumbers.emplace(number, number);
            m_items.push_back({nullptr, number, number, m_source.generationOf(number)});
        }
        return number;
    }
    auto it = m_sourceNumbers.find(number);
    if (it != m_sourceNumbers.end()) return it->second;
    // Unreadable numbers are remembered so each is counted once in m_unreadable, however many
    // references point at it.
    if (m_unreadableNumbers.count(number)) return 0;
    // A replaced number is accepted even when the file's own object cannot be read, because
    // objectOf writes the replacement instead.
    if (!m_replacements.count(number) && !m_source.getObject(number)) {
        m_unreadableNumbers.insert(number);
        ++m_unreadable;
        return 0;
    }
    int32_t n = nextNumber();
    m_items.push_back({nullptr, number, n, 0});
    m_sourceNumbers.emplace(number, n);
    return n;
}

int32_t PdfDocumentWriter::registerNew(const Ref<PdfBase>& object) {
    // Keyed by pointer, so the same new object referenced from several places is written once
    // under one number.
    auto it = m_newNumbers.find(object.get());
    if (it != m_newNumbers.end()) return it->second;
    int32_t n = nextNumber();
    m_items.push_back({object, 0, n, 0});
    m_newNumbers.emplace(object.get(), n);
    return n;
}

void PdfDocumentWriter::emit(std::string_view bytes) {
    // Large pieces go straight to the output; flushing first keeps byte order, and advancing
    // m_bufferStart keeps later offsets correct.
    if (bytes.size() >= kBufferLimit) {
        flushBuffer();
        m_out.write(bytes);
        m_bufferStart += int64_t(bytes.size());
    } else {
        m_buffer.append(bytes);
    }
}

void PdfDocumentWriter::flushBuffer() {
    if (m_buffer.empty()) return;
    m_out.write(m_buffer);
    m_bufferStart += int64_t(m_buffer.size());
    m_buffer.clear();
}

void PdfDocumentWriter::write(const Ref<PdfBase>& info, const Ref<PdfBase>& catalog) {
    m_buffer.reserve(kBufferLimit * 2);
    emit("%PDF-" + m_version + "\r\n");
    emit("%\xE2\xE3\xCF\xD3\r\n");

    auto registerRoot = [&](const Ref<PdfBase>& object) {
        // A reference names a source object and is renumbered; a direct object becomes a new
        // object; null gives 0, which leaves /Info out of the trailer.
        if (auto r = object ? object->asReference() : nullptr) return registerSource(r->number());
        return object ? registerNew(object) : 0;
    };
    // Registering info before the catalog gives it the lower number in a full write (1 when
    // present).
    int32_t infoNumber = registerRoot(info);
    int32_t rootNumber = registerRoot(catalog);
    if (rootNumber == 0) raisePdfException("文档没有可写的目录");
    int32_t encryptNumber = m_encryption && m_encryptDictionary ? registerNew(m_encryptDictionary) : 0;
    // -1 matches no item number, so packable never mistakes an ordinary object for the encryption
    // dictionary.
    m_encryptNumber = encryptNumber ? encryptNumber : -1;

    writeItems();
    std::string encrypt = encryptNumber ? std::to_string(encryptNumber) + " 0 R" : std::string();
    std::string entries = trailerEntries(rootNumber, infoNumber, encrypt);
    if (m_objectStreams)
        writeXRefStream(entries, -1, true);
    else
        writeXRefTable(entries, -1);
    flushBuffer();
    m_out.flush();
    if (m_progress) m_progress(100);
}

void PdfDocumentWriter::writeRevision(const Revision& revision, const std::vector<int32_t>& sourceNumbers) {
    m_revision = true;
    m_objectStreams = false;
    m_buffer.reserve(kBufferLimit * 2);
    // New numbers start above both the trailer's /Size and every number the repository knows, e.g.
    // size 40 and highest number 45 give 46, so added objects never reuse a number in the file.
    m_nextRevisionNumber = std::max(revision.size, m_source.maxObjectNumber() + 1);
    m_revisionSources.insert(sourceNumbers.begin(), sourceNumbers.end());
    for (int32_t n : sourceNumbers)
        registerSource(n);
    // The encryption dictionary stays the file's own; nothing new is encrypted with a key of its own.
    m_encryptNumber = -1;
    if (auto r = revision.encrypt ? revision.encrypt->asReference() : nullptr) m_encryptNumber = r->number();

    writeItems();
    std::string encrypt;
    if (revision.encrypt) {
        // Copied as stored: a reference, or a dictionary that is never encrypted.
        PdfObjectWriter w(encrypt);
        revision.encrypt->write(w);
    }
    std::string entries = trailerEntries(revision.rootNumber, revision.infoNumber, encrypt);
    // After writeItems m_nextRevisionNumber is one past the last new number, so /Size covers every
    // object added.
    m_size = std::max(revision.size, m_nextRevisionNumber);
    if (revision.xrefStream)
        writeXRefStream(entries, revision.previousSection, false);
    else
        writeXRefTable(entries, revision.previousSection);
    flushBuffer();
    m_out.flush();
    if (m_progress) m_progress(100);
}

void PdfDocumentWriter::writeItems() {
    size_t repositorySize = m_revision ? m_revisionSources.size() : m_source.objectCount();
    int reported = -1;
    // When the list is exhausted, closing a pending object stream appends that stream as a new
    // item, so the loop runs once more to write it; closeObjectStream returns false once nothing
    // is pending, ending the loop.
    for (size_t i = 0; i < m_items.size() || (m_objectStreams && closeObjectStream()); ++i) {
        // Copied because writeObject may push_back, which could invalidate a reference into
        // m_items.
        Item item = m_items[i]; // the list grows while the object is written
        writeObject(item);
        if (m_buffer.size() >= kBufferLimit) flushBuffer();
        if (m_progress) {
            // The denominator grows with the list; e.g. item 50 of 200 reports 25. Capped at 99 so
            // 100 is reported only after the cross-reference data is written.
            int percent = int(std::min<size_t>(99, (i + 1) * 100 / std::max(m_items.size(), repositorySize)));
            if (percent > reported) {
                reported = percent;
                m_progress(percent);
            }
        }
    }
}

Ref<PdfBase> PdfDocumentWriter::objectOf(const Item& item) const {
    if (item.object) return item.object;
    auto it = m_replacements.find(item.sourceNumber);
    // A missing source object comes back null and is written as null.
    return it != m_replacements.end() ? it->second : m_source.getObject(item.sourceNumber);
}

namespace {

// Whether a value written into the output holds a reserved space (only new objects do).
bool holdsPlaceholder(const PdfBase* value, int depth) {
    // Placeholder offsets are output file offsets, which an object inside a compressed object
    // stream does not have, so such objects are not packed.
    if (!value || depth > PdfDocumentWriter::kMaxDepth) return false;
    if (dynamic_cast<const PdfWriterPlaceholder*>(value)) return true;
    if (auto a = value->asArray()) {
        for (auto& e : a->elements())
            if (holdsPlaceholder(e.get(), depth + 1)) return true;
    } else if (auto d = value->asDictionary()) {
        for (auto& [k, v] : d->entries())
            if (holdsPlaceholder(v.get(), depth + 1)) return true;
    }
    return false;
}

// Objects per object stream: small enough that reading one object decodes little.
constexpr size_t kObjectsPerStream = 100;

} // namespace

bool PdfDocumentWriter::packable(const Item& item, const Ref<PdfBase>& object) const {
    // Streams cannot go into an object stream, and its entries carry no generation, so only
    // generation-0 objects qualify.
    if (!m_objectStreams || !object || object->asStream() || item.generation != 0) return false;
    // The encryption dictionary is always written as a plain object.
    if (item.number == m_encryptNumber) return false;
    // A source object never holds a reserved space; a new one or a replaced form may.
    return item.object == nullptr && !m_replacements.count(item.sourceNumber)
               ? true
               : !holdsPlaceholder(object.get(), 0);
}

void PdfDocumentWriter::pack(const Item& item, const Ref<PdfBase>& object) {
    m_packing = true;
    size_t start = m_buffer.size();
    // The value is rendered into m_buffer, copied into the pending body and then cut off again, so
    // nothing reaches the file here.
    writeValue(object.get(), 0);
    m_packing = false;
    // The header holds pairs of number and offset relative to the body start; e.g. a first object
    // 7 gives "7 0 ", and if its body plus newline takes 12 bytes, object 9 next gives "9 12 ".
    m_packed.offsets += std::to_string(item.number) + ' ' + std::to_string(m_packed.body.size()) + ' ';
    m_packed.body.append(m_buffer, start, std::string::npos);
    m_packed.body.push_back('\n');
    m_buffer.resize(start);
    m_packed.numbers.push_back(item.number);
    if (m_packed.numbers.size() >= kObjectsPerStream) closeObjectStream();
}

bool PdfDocumentWriter::closeObjectStream() {
    if (m_packed.numbers.empty()) return false;
    // Moved out and reset first, since registerNew below adds the stream as an item and packing
    // must start afresh.
    PackedObjects packed = std::move(m_packed);
    m_packed = {};
    auto dict = makeRef<PdfDictionary>();
    dict->setName("Type", "ObjStm");
    dict->setInteger("N", int32_t(packed.numbers.size()));
    // The body directly follows the number/offset header, so its length is the offset of the first
    // object.
    dict->setInteger("First", int32_t(packed.offsets.size()));
    dict->setName("Filter", "FlateDecode");
    std::string data = PdfFlateDecodeFilter::encode(packed.offsets + packed.body, Z_BEST_COMPRESSION);
    int32_t streamNumber = registerNew(makeRef<PdfStream>(dict, std::move(data)));
    for (size_t i = 0; i < packed.numbers.size(); ++i)
        m_locations[packed.numbers[i]] = {2, streamNumber, int32_t(i)};
    return true;
}

void PdfDocumentWriter::writeObject(const Item& item) {
    // The current number and generation are handed to the object writer so strings and streams are
    // encrypted for this object.
    m_current = item.number;
    m_currentGeneration = item.generation;
    Ref<PdfBase> object = objectOf(item);
    if (packable(item, object)) {
        pack(item, object);
        return;
    }
    // Recorded before the "n g obj" header is emitted, so the offset points at the header itself.
    m_locations[item.number] = {1, m_bufferStart + int64_t(m_buffer.size()), item.generation};
    emit(std::to_string(item.number) + " " + std::to_string(item.generation) + " obj\r\n");
    if (object && object->asStream())
        writeStream(*object->asStream(), 0);
    else
        writeValue(object.get(), 0);
    emit("\r\nendobj\r\n\r\n");
}

std::string PdfDocumentWriter::trailerEntries(int32_t rootNumber, int32_t infoNumber,
                                              const std::string& encrypt) const {
    auto reference = [&](int32_t n) {
        // In a revision, references keep the generation the file gives the number (0 for added
        // ones); a full write always uses 0.
        return std::to_string(n) + " " + std::to_string(m_revision ? m_source.generationOf(n) : 0) + " R";
    };
    std::string out;
    if (infoNumber) out += " /Info " + reference(infoNumber);
    out += " /Root " + reference(rootNumber);
    if (!encrypt.empty()) out += " /Encrypt " + encrypt;
    if (!m_id1.empty() || !m_id2.empty()) {
        // The writer appends to out, so the interleaved += calls and writes produce "/ID [<first>
        // <second>]" in order.
        PdfObjectWriter w(out);
        out += " /ID [";
        PdfCustomBytes(m_id1).write(w);
        out += ' ';
        PdfCustomBytes(m_id2).write(w);
        out += ']';
    }
    return out;
}

void PdfDocumentWriter::writeXRefTable(const std::string& entries, int64_t previous) {
    // Taken before "xref" is emitted; startxref must point at that keyword.
    int64_t xref = m_bufferStart + int64_t(m_buffer.size());
    std::vector<int32_t> numbers;
    numbers.reserve(m_locations.size() + 1);
    for (auto& [n, location] : m_locations)
        numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    // With numbers 1..N packed without gaps, /Size is N+1.
    if (!m_revision) m_size = numbers.empty() ? 1 : numbers.back() + 1;
    emit("xref\r\n");
    char line[48];
    size_t i = 0;
    // A full write is one subsection from 0; since numbers are contiguous, every recorded number
    // follows in a single run.
    if (!m_revision) {
        // A complete file lists every number from 0; object 0 heads the (empty) free list.
        emit("0 " + std::to_string(m_size) + "\r\n0000000000 65535 f\r\n");
    }
    while (i < numbers.size()) {
        size_t j = i + 1;
        if (m_revision) {
            // A revision splits numbers into runs of consecutive values, e.g. 3, 4, 5, 9 give
            // subsections "3 3" and "9 1".
            while (j < numbers.size() && numbers[j] == numbers[j - 1] + 1)
                ++j;
            emit(std::to_string(numbers[i]) + " " + std::to_string(j - i) + "\r\n");
        } else {
            j = numbers.size();
        }
        for (size_t k = i; k < j; ++k) {
            const Location& at = m_locations[numbers[k]];
            // Each row is 20 bytes: 10-digit offset, 5-digit generation, "n" and CRLF.
            std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(at.field2),
                          int(at.field3));
            m_buffer.append(line);
            if (m_buffer.size() >= kBufferLimit) flushBuffer();
        }
        i = j;
    }
    std::string trailer = "trailer\r\n<</Size " + std::to_string(m_size) + entries;
    if (previous >= 0) trailer += " /Prev " + std::to_string(previous);
    trailer += ">>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF";
    emit(trailer);
}

void PdfDocumentWriter::writeXRefStream(const std::string& entries, int64_t previous, bool all) {
    const int64_t xref = m_bufferStart + int64_t(m_buffer.size());
    // The stream takes a number of its own and lists its own location.
    const int32_t self = nextNumber();
    m_locations[self] = {1, xref, 0};
    m_size = m_revision ? std::max(m_size, self + 1) : self + 1;
    std::vector<int32_t> numbers;
    for (auto& [n, location] : m_locations)
        numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());

    int64_t largest = 0;
    int32_t largestThird = 0;
    for (auto& [n, at] : m_locations) {
        largest = std::max(largest, at.field2);
        largestThird = std::max(largestThird, at.field3);
    }
    // Fewest bytes, 1 to 8, that hold v; e.g. 70000 needs 3 bytes because 70000 >> 16 is 1 and
    // 70000 >> 24 is 0.
    auto widthOf = [](uint64_t v) {
        int w = 1;
        while (w < 8 && (v >> (8 * w)) != 0)
            ++w;
        return w;
    };
    const int w2 = widthOf(uint64_t(largest)), w3 = widthOf(uint64_t(largestThird));
    const int row = 1 + w2 + w3;
    std::string rows;
    std::vector<std::pair<int32_t, int32_t>> sections; // first number, count
    auto addRow = [&](const Location& at) {
        // Fields are written big-endian: one type byte, then w2 and w3 bytes.
        rows.push_back(char(at.type));
        for (int b = w2 - 1; b >= 0; --b)
            rows.push_back(char((uint64_t(at.field2) >> (8 * b)) & 0xFF));
        for (int b = w3 - 1; b >= 0; --b)
            rows.push_back(char((uint32_t(at.field3) >> (8 * b)) & 0xFF));
    };
    if (all) {
        // Every number from 0; those not in use are free (object 0 heads the free list).
        sections.emplace_back(0, m_size);
        size_t k = 0;
        for (int32_t n = 0; n < m_size; ++n) {
            if (k < numbers.size() && numbers[k] == n) {
                addRow(m_locations[n]);
                ++k;
            } else {
                // Gaps are free entries; entry 0 has generation 65535 as the head of the free
                // list.
                addRow({0, 0, n == 0 ? 65535 : 0});
            }
        }
    } else {
        // A revision lists only its own numbers, as consecutive runs later named by /Index.
        for (size_t i = 0; i < numbers.size();) {
            size_t j = i + 1;
            while (j < numbers.size() && numbers[j] == numbers[j - 1] + 1)
                ++j;
            sections.emplace_back(numbers[i], int32_t(j - i));
            for (size_t k = i; k < j; ++k)
                addRow(m_locations[numbers[k]]);
            i = j;
        }
    }
    // PNG "Up" prediction on each row: offsets that grow slowly compress to little.
    std::string predicted;
    predicted.reserve(rows.size() + rows.size() / size_t(row));
    for (size_t r = 0; r * size_t(row) < rows.size(); ++r) {
        // Each row starts with filter byte 2; each byte then stores its difference from the byte
        // above, mod 256. E.g. with w2 = 2, offsets 1000 (03 E8) then 1050 (04 1A) give 01 32.
        predicted.push_back(2);
        for (int c = 0; c < row; ++c) {
            unsigned char cur = static_cast<unsigned char>(rows[r * size_t(row) + size_t(c)]);
            unsigned char up = r ? static_cast<unsigned char>(rows[(r - 1) * size_t(row) + size_t(c)]) : 0;
            predicted.push_back(char(cur - up));
        }
    }
    std::string data = PdfFlateDecodeFilter::encode(predicted, Z_BEST_COMPRESSION);

    // Cross-reference streams are never encrypted.
    std::string head = std::to_string(self) + " 0 obj\r\n<</Type/XRef/Size " + std::to_string(m_size);
    if (!all) {
        head += "/Index[";
        for (size_t i = 0; i < sections.size(); ++i)
            head +=
                (i ? " " : "") + std::to_string(sections[i].first) + " " + std::to_string(sections[i].second);
        head += "]";
    }
    // entries starts with a space, so the trailer keys join the stream dictionary directly.
    head += "/W[1 " + std::to_string(w2) + " " + std::to_string(w3) + "]" + entries;
    if (previous >= 0) head += " /Prev " + std::to_string(previous);
    head += "/Filter/FlateDecode/DecodeParms<</Columns " + std::to_string(row) + "/Predictor 12>>/Length " +
            std::to_string(data.size()) + ">>\r\nstream\r\n";
    emit(head);
    emit(data);
    emit("\r\nendstream\r\nendobj\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF");
}

void PdfDocumentWriter::writeValue(const PdfBase* value, int depth) {
    if (!value || depth > kMaxDepth) {
        m_buffer.append("null");
        return;
    }
    // A writer-made indirect wrapper always becomes a new numbered object with generation 0.
    if (auto indirect = dynamic_cast<const PdfWriterIndirect*>(value)) {
        int32_t n = indirect->object() ? registerNew(indirect->object()) : 0;
        m_buffer.append(n ? std::to_string(n) + " 0 R" : std::string("null"));
        return;
    }
    if (auto placeholder = dynamic_cast<const PdfWriterPlaceholder*>(value)) {
        // Reserves placeholder->size() zero bytes and records the output offset where they begin.
        placeholder->setOffset(m_bufferStart + int64_t(m_buffer.size()));
        m_buffer.append(placeholder->size(), '\0');
        return;
    }
    switch (value->objectType()) {
    case PdfBaseType::IndirectReference:
    case PdfBaseType::StreamElement: {
        // Renumbered through registerSource; excluded or unreadable targets give 0 and are written
        // as null.
        int32_t n = registerSource(value->number());
        if (!n) {
            m_buffer.append("null");
        } else if (m_revision) {
            int32_t g = value->generation();
            // Only a revision keeps the source generation, with negative values written as 0;
            // renumbered objects in a full write always have generation 0.
            m_buffer.append(std::to_string(n) + " " + std::to_string(g < 0 ? 0 : g) + " R");
        } else {
            m_buffer.append(std::to_string(n) + " 0 R");
        }
        return;
    }
    case PdfBaseType::Array: {
        m_buffer.push_back('[');
        bool first = true;
        for (auto& e : static_cast<const PdfArray*>(value)->elements()) {
            // References to excluded objects are dropped from arrays, not replaced by null, so the
            // array shrinks.
            if (isReferenceTo(e.get(), m_excluded)) continue;
            if (!first) m_buffer.push_back(' ');
            first = false;
            writeValue(e.get(), depth + 1);
        }
        m_buffer.push_back(']');
        return;
    }
    case PdfBaseType::Dictionary: {
        m_buffer.append("<<");
        for (auto& [key, v] : static_cast<const PdfDictionary*>(value)->entries()) {
            // The no-compress marker key is internal and never written.
            if (!v || key == kWriterNoCompressKey || isReferenceTo(v.get(), m_excluded)) continue;
            PdfObjectWriter w(m_buffer);
            PdfName(key).write(w);
            m_buffer.push_back(' ');
            writeValue(v.get(), depth + 1);
        }
        m_buffer.append(">>");
        return;
    }
    case PdfBaseType::Stream:
        // A stream inside a dictionary or array only comes from a damaged file; giving it a number
        // of its own would change what the container means (a page tree kid, say). Left out.
        m_buffer.append("null");
        return;
    case PdfBaseType::Boolean:
    case PdfBaseType::Double:
    case PdfBaseType::Integer:
    case PdfBaseType::Name:
    case PdfBaseType::String:
    case PdfBaseType::Null: {
        PdfObjectWriter w(m_buffer);
        // Strings are encrypted with the current object's number and generation.
        w.setEncryptor(encryptor());
        w.setCurrentObject(m_current, m_currentGeneration);
        value->write(w);
        return;
    }
    default:
        if (dynamic_cast<const PdfCustomBytes*>(value)) {
            PdfObjectWriter w(m_buffer);
            w.setEncryptor(encryptor());
            w.setCurrentObject(m_current, m_currentGeneration);
            value->write(w);
        } else {
            // Operators, comments and raw file fragments have no written form of their own.
            m_buffer.append("null");
        }
        return;
    }
}

void PdfDocumentWriter::writeStream(const PdfStream& stream, int depth) {
    static const Ref<PdfDictionary> kEmpty = makeRef<PdfDictionary>();
    // A stream without a dictionary is written with an empty one.
    const PdfDictionary& dict = stream.dictionary() ? *stream.dictionary() : *kEmpty;
    // Encrypted source data is decrypted first, since it is re-encrypted below under the output's
    // own key and object number.
    std::string data = stream.encryption() ? stream.decryptedData() : std::string(stream.rawData());
    auto filter = dict.getRaw("Filter");
    // A null /Filter or an empty filter array counts as no filter.
    bool hasFilter = filter && !filter->isNull() && !(filter->asArray() && filter->asArray()->empty());
    // Only unfiltered, non-empty data without the marker key is compressed; e.g. a stream with
    // /Filter /DCTDecode is copied unchanged.
    bool compress = !hasFilter && !dict.contains(kWriterNoCompressKey) && !data.empty();
    if (compress) data = PdfFlateDecodeFilter::encode(data, Z_DEFAULT_COMPRESSION);
    // Encryption happens after compression, so /Length below is the size of the final bytes.
    if (auto e = encryptor()) data = e->encryptStreamData(dict, data, m_current, m_currentGeneration);

    m_buffer.append("<<");
    for (auto& [key, v] : dict.entries()) {
        // /Length is dropped and rewritten from the final data size.
        if (!v || key == "Length" || key == kWriterNoCompressKey) continue;
        if (compress && (key == "Filter" || key == "DecodeParms")) continue;
        if (isReferenceTo(v.get(), m_excluded)) continue;
        PdfObjectWriter w(m_buffer);
        PdfName(key).write(w);
        m_buffer.push_back(' ');
        writeValue(v.get(), depth + 1);
    }
    if (compress) m_buffer.append("/Filter/FlateDecode");
    m_buffer.append("/Length " + std::to_string(data.size()) + ">>\r\nstream\r\n");
    // emit flushes the dictionary already in m_buffer before writing large data directly, so the
    // dictionary still comes first.
    emit(data);
    emit("\r\nendstream");
}

} // namespace pdf
