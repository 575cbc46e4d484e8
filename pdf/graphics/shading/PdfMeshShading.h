// Mesh shadings (ISO 32000-1 §8.7.4.5.5-8): free-form (type 4) and lattice-form (5) Gouraud
// triangle meshes, Coons (6) and tensor-product (7) patch meshes. Patches are subdivided into
// triangles on a grid whose size follows the patch's device size, within a total budget.
#pragma once

#include "pdf/graphics/shading/PdfShading.h"

#include <array>
#include <vector>

namespace pdf {

class PdfMeshShading : public PdfShading {
public:
    // Bounds on what a hostile stream can make us hold or draw.
    static constexpr size_t kMaxDataBytes = size_t(64) << 20;
    static constexpr size_t kMaxVertices = size_t(1) << 20;
    static constexpr size_t kMaxPatches = size_t(1) << 18;
    // What the parsed vertices and patches may occupy; the rest of the data is dropped.
    static constexpr size_t kMaxMeshBytes = size_t(64) << 20;
    static constexpr int kMaxPatchGrid = 64;             // cells per side of one patch
    static constexpr int64_t kPatchCellBudget = 1 << 20; // cells over all patches of one paint
    static constexpr int kRampSize = 1024;

    static Ref<PdfShading> create(const PdfStream& stream, PdfResources* resources);

    int shadingType() const override { return m_type; }
    bool paintedBounds(PdfRectangle& out) const override;

    size_t triangleCount() const { return m_triangles.size(); }
    size_t patchCount() const { return m_patchPoints.size() / 16; }

protected:
    void paint(const Target& target) const override;

private:
    bool readData(const PdfDictionary& dict, const std::string& data);
    // Vertex values (valueCount floats) -> pixel.
    uint32_t colorOf(const float* values) const;
    void paintTriangle(const Target& t, const PdfPoint dev[3], const float* const values[3]) const;
    void paintPatch(const Target& t, const PdfPoint* points, const float* corners, int grid) const;

    int m_type = 0;
    int m_valueCount = 0; // 1 with a function (t), else the colour space's components
    std::vector<PdfPoint> m_vertices;
    std::vector<float> m_values; // m_valueCount per vertex
    std::vector<std::array<uint32_t, 3>> m_triangles;
    std::vector<PdfPoint> m_patchPoints; // 16 per patch, p[i * 4 + j] = P(i, j)
    std::vector<float> m_patchValues;    // 4 corners per patch: (0,0), (0,3), (3,3), (3,0)
    double m_tRange[2] = {0, 1};
    std::vector<uint32_t> m_ramp;
};

} // namespace pdf
