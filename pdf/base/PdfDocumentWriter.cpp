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

bool isReferenceTo(const PdfBase* value, const std::unordered_set<int32_t>& numbers) {
    auto r = value ? value->asReference() : nullptr;
    return r && numbers.count(r->number());
}

} // namespace

PdfDocumentWriter::PdfDocumentWriter(PdfDocumentRepository& source, PdfOutputStream& out)
    : m_source(source), m_out(out) {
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

int32_t PdfDocumentWriter::registerSource(int32_t number) {
    auto it = m_sourceNumbers.find(number);
    if (it != m_sourceNumbers.end()) return it->second;
    if (m_excluded.count(number) || m_unreadableNumbers.count(number)) return 0;
    if (!m_replacements.count(number) && !m_source.getObject(number)) {
        m_unreadableNumbers.insert(number);
        ++m_unreadable;
        return 0;
    }
    m_items.push_back({nullptr, number});
    int32_t n = int32_t(m_items.size());
    m_sourceNumbers.emplace(number, n);
    return n;
}

int32_t PdfDocumentWriter::registerNew(const Ref<PdfBase>& object) {
    auto it = m_newNumbers.find(object.get());
    if (it != m_newNumbers.end()) return it->second;
    m_items.push_back({object, 0});
    int32_t n = int32_t(m_items.size());
    m_newNumbers.emplace(object.get(), n);
    return n;
}

void PdfDocumentWriter::emit(std::string_view bytes) {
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
        if (auto r = object ? object->asReference() : nullptr) return registerSource(r->number());
        return object ? registerNew(object) : 0;
    };
    int32_t infoNumber = registerRoot(info);
    int32_t rootNumber = registerRoot(catalog);
    if (rootNumber == 0) raisePdfException("文档没有可写的目录");
    int32_t encryptNumber = m_encryption && m_encryptDictionary ? registerNew(m_encryptDictionary) : 0;
    m_encryptNumber = encryptNumber ? encryptNumber : -1;

    std::vector<int64_t> offsets;
    offsets.reserve(1024);
    size_t repositorySize = m_source.objectCount();
    int reported = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        offsets.push_back(m_bufferStart + int64_t(m_buffer.size()));
        Item item = m_items[i]; // the list grows while the object is written
        writeObject(int32_t(i + 1), item);
        if (m_buffer.size() >= kBufferLimit) flushBuffer();
        if (m_progress) {
            int percent = int((i + 1) * 100 / std::max(m_items.size(), repositorySize));
            if (percent > reported) {
                reported = percent;
                m_progress(percent);
            }
        }
    }

    int64_t xref = m_bufferStart + int64_t(m_buffer.size());
    size_t size = m_items.size() + 1;
    emit("xref\r\n0 " + std::to_string(size) + "\r\n0000000000 65535 f\r\n");
    char line[32];
    for (int64_t offset : offsets) {
        std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(offset));
        m_buffer.append(line);
        if (m_buffer.size() >= kBufferLimit) flushBuffer();
    }
    std::string trailer = "trailer\r\n<</Size " + std::to_string(size);
    if (infoNumber) trailer += " /Info " + std::to_string(infoNumber) + " 0 R";
    trailer += " /Root " + std::to_string(rootNumber) + " 0 R";
    if (encryptNumber) trailer += " /Encrypt " + std::to_string(encryptNumber) + " 0 R";
    if (!m_id1.empty() || !m_id2.empty()) {
        PdfObjectWriter w(trailer);
        trailer += " /ID [";
        PdfCustomBytes(m_id1).write(w);
        trailer += ' ';
        PdfCustomBytes(m_id2).write(w);
        trailer += ']';
    }
    trailer += ">>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF";
    emit(trailer);
    flushBuffer();
    m_out.flush();
    if (m_progress && reported < 100) m_progress(100);
}

void PdfDocumentWriter::writeObject(int32_t number, const Item& item) {
    m_current = number;
    Ref<PdfBase> object = item.object;
    if (!object) {
        auto it = m_replacements.find(item.sourceNumber);
        object = it != m_replacements.end() ? it->second : m_source.getObject(item.sourceNumber);
    }
    emit(std::to_string(number) + " 0 obj\r\n");
    if (object && object->asStream())
        writeStream(*object->asStream(), 0);
    else
        writeValue(object.get(), 0);
    emit("\r\nendobj\r\n\r\n");
}

void PdfDocumentWriter::writeValue(const PdfBase* value, int depth) {
    if (!value || depth > kMaxDepth) {
        m_buffer.append("null");
        return;
    }
    if (auto indirect = dynamic_cast<const PdfWriterIndirect*>(value)) {
        int32_t n = indirect->object() ? registerNew(indirect->object()) : 0;
        m_buffer.append(n ? std::to_string(n) + " 0 R" : std::string("null"));
        return;
    }
    if (auto placeholder = dynamic_cast<const PdfWriterPlaceholder*>(value)) {
        placeholder->setOffset(m_bufferStart + int64_t(m_buffer.size()));
        m_buffer.append(placeholder->size(), '\0');
        return;
    }
    switch (value->objectType()) {
    case PdfBaseType::IndirectReference:
    case PdfBaseType::StreamElement: {
        int32_t n = registerSource(value->number());
        m_buffer.append(n ? std::to_string(n) + " 0 R" : std::string("null"));
        return;
    }
    case PdfBaseType::Array: {
        m_buffer.push_back('[');
        bool first = true;
        for (auto& e : static_cast<const PdfArray*>(value)->elements()) {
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
        w.setEncryptor(encryptor());
        w.setCurrentObject(m_current, 0);
        value->write(w);
        return;
    }
    default:
        if (dynamic_cast<const PdfCustomBytes*>(value)) {
            PdfObjectWriter w(m_buffer);
            w.setEncryptor(encryptor());
            w.setCurrentObject(m_current, 0);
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
    const PdfDictionary& dict = stream.dictionary() ? *stream.dictionary() : *kEmpty;
    std::string data = stream.encryption() ? stream.decryptedData() : std::string(stream.rawData());
    auto filter = dict.getRaw("Filter");
    bool hasFilter = filter && !filter->isNull() && !(filter->asArray() && filter->asArray()->empty());
    bool compress = !hasFilter && !dict.contains(kWriterNoCompressKey) && !data.empty();
    if (compress) data = PdfFlateDecodeFilter::encode(data, Z_DEFAULT_COMPRESSION);
    if (auto e = encryptor()) data = e->encryptStreamData(dict, data, m_current, 0);

    m_buffer.append("<<");
    for (auto& [key, v] : dict.entries()) {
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
    emit(data);
    emit("\r\nendstream");
}

} // namespace pdf
