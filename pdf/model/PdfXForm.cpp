/*
 * Wraps a stream whose /Subtype is /Form, reading /BBox and /Matrix once in create and keeping
 * them with the resources the caller supplies. transformationMatrix fits the box, as the matrix
 * places it, into a target rectangle. clearCommands drops the cached command list under the same
 * lock that commands uses to build it.
 */
#include "pdf/model/PdfXForm.h"

#include "pdf/model/PdfResources.h"

#include <algorithm>

namespace pdf {

std::shared_ptr<PdfXForm> PdfXForm::create(Ref<PdfStream> stream,
                                           std::shared_ptr<PdfResources> ownResources) {
    if (!stream) return nullptr;
    auto* dict = stream->dictionary();
    if (dict->getName("Subtype") != "Form") return nullptr;
    std::shared_ptr<PdfXForm> form(new PdfXForm());
    form->m_stream = std::move(stream);
    // A box given in any corner order is normalised; a missing one stays empty.
    if (auto box = dict->getArray("BBox")) {
        auto v = box->toDoubles();
        // Fewer than four numbers leave m_bbox at its default.
        if (v.size() >= 4)
            form->m_bbox = PdfRectangle{float(v[0]), float(v[1]), float(v[2]), float(v[3])}.normalized();
    }
    if (auto m = dict->getArray("Matrix")) {
        auto v = m->toDoubles();
        if (v.size() >= 6) {
            PdfMatrix mm{v[0], v[1], v[2], v[3], v[4], v[5]};
            // A matrix with any non-finite entry is ignored, and m_matrix keeps its default.
            if (mm.isFinite()) form->m_matrix = mm;
        }
    }
    form->m_resources = std::move(ownResources);
    return form;
}

Ref<PdfDictionary> PdfXForm::groupDictionary() const {
    return dictionary()->getDictionary("Group");
}

std::string PdfXForm::contentData() const {
    return m_stream->decodedData();
}

PdfMatrix PdfXForm::transformationMatrix(const PdfRectangle& target) const {
    // All four corners are transformed because a rotating or skewing matrix can move any of them
    // to an extreme; their bounding box is what gets fitted.
    PdfPoint corners[4] = {m_matrix.apply(m_bbox.left, m_bbox.bottom),
                           m_matrix.apply(m_bbox.right, m_bbox.bottom),
                           m_matrix.apply(m_bbox.left, m_bbox.top), m_matrix.apply(m_bbox.right, m_bbox.top)};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (auto& c : corners) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    // The result only scales and translates. An axis whose extent is zero keeps scale 1 and no
    // shift; for example, a box 0 to 100 wide and a target from 10 to 60 give sx 0.5 and tx 10.
    double sx = 1, tx = 0, sy = 1, ty = 0;
    if (maxX - minX != 0) {
        sx = (target.right - target.left) / (maxX - minX);
        tx = target.left - minX * sx;
    }
    if (maxY - minY != 0) {
        // The vertical scale uses the target's absolute height; the horizontal one uses right
        // minus left as it stands.
        sy = std::abs(target.top - target.bottom) / (maxY - minY);
        ty = target.bottom - minY * sy;
    }
    return PdfMatrix{sx, 0, 0, sy, tx, ty};
}

void PdfXForm::clearCommands() const {
    std::lock_guard<std::mutex> lock(m_buildLock);
    m_commands.reset();
}

} // namespace pdf
