// A form XObject (ISO 32000-1 §8.10): bounding box, matrix, resources, transparency group and
// its content stream. The parsed command list is built once, lazily; the build lock guards only
// that building, never a draw, so two forms that draw each other on different threads cannot
// deadlock.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pdf {

class PdfResources;

class PdfXForm {
public:
    // Null when the stream is no form XObject (/Subtype other than /Form).
    static std::shared_ptr<PdfXForm> create(Ref<PdfStream> stream,
                                            std::shared_ptr<PdfResources> ownResources);

    const Ref<PdfStream>& stream() const { return m_stream; }
    PdfDictionary* dictionary() const { return m_stream->dictionary(); }
    int32_t objectNumber() const { return m_stream->number(); }
    PdfRectangle bbox() const { return m_bbox; }
    PdfMatrix matrix() const { return m_matrix; }
    // The form's own /Resources; null when it has none (it then uses those of whoever draws it).
    PdfResources* resources() const { return m_resources.get(); }
    const std::shared_ptr<PdfResources>& sharedResources() const { return m_resources; }
    // /Group (a transparency group); null when absent.
    Ref<PdfDictionary> groupDictionary() const;
    // The decoded content.
    std::string contentData() const;

    // Maps the bounding box (after the matrix) onto a target rectangle.
    PdfMatrix transformationMatrix(const PdfRectangle& target) const;

    // The lazily built command list of the graphics layer. build runs at most once (unless it
    // throws); later calls return the same list. Drawing happens outside the lock.
    template <class T> std::shared_ptr<T> commands(const std::function<std::shared_ptr<T>()>& build) const {
        std::lock_guard<std::mutex> lock(m_buildLock);
        if (!m_commands) m_commands = build();
        return std::static_pointer_cast<T>(m_commands);
    }
    // Drops the built command list.
    void clearCommands() const;

private:
    PdfXForm() = default;

    Ref<PdfStream> m_stream;
    PdfRectangle m_bbox;
    PdfMatrix m_matrix;
    std::shared_ptr<PdfResources> m_resources;
    mutable std::mutex m_buildLock;
    mutable std::shared_ptr<void> m_commands;
};

} // namespace pdf
