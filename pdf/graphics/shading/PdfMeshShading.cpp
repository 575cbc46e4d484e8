/*
 * Parses the bit-packed data of mesh shadings (types 4 to 7) into shading-space vertices,
 * triangles and 4x4 patch control grids, then paints them per device pixel. create reads the
 * common entries, readData decodes the stream, and with a function a ramp of kRampSize colours
 * over the decoded t range is built so that colorOf only has to index it. paint maps each triangle
 * to device space and fills it through paintTriangle. Each patch is evaluated on a grid by
 * paintPatch and split into triangle pairs that take the same path. Vertex values are blended
 * before colour conversion, so the function or colour space receives interpolated inputs.
 */
#include "pdf/graphics/shading/PdfMeshShading.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Reads big-endian bit fields of up to 32 bits.
class BitReader {
public:
    // The reader keeps a pointer into data, so the string must outlive it; m_bits is the total
    // number of bits available.
    explicit BitReader(const std::string& data)
        : m_data(reinterpret_cast<const uint8_t*>(data.data())), m_bits(uint64_t(data.size()) * 8) {}
    bool has(uint64_t bits) const { return m_pos + bits <= m_bits; }
    // Reads the most significant bit first, one bit at a time. For example, reading 3 bits from
    // byte 0xA0 gives 0b101 = 5. Callers must check has first, because the bytes are indexed
    // without a bound.
    uint32_t read(int bits) {
        uint64_t v = 0;
        for (int i = 0; i < bits; ++i, ++m_pos)
            v = (v << 1) | ((m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u);
        return uint32_t(v);
    }
    // Rounds the position up to the next byte boundary: position 13 becomes 16, and 16 stays 16.
    void align() { m_pos = (m_pos + 7) & ~uint64_t(7); }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_pos = 0;
};

// Bernstein weights of a cubic at t.
void bernstein(double t, double w[4]) {
    // The four weights sum to (s + t)^3 = 1. At t = 0.5 they are 1/8, 3/8, 3/8, 1/8.
    double s = 1 - t;
    w[0] = s * s * s, w[1] = 3 * t * s * s, w[2] = 3 * t * t * s, w[3] = t * t * t;
}

// Boundary order of patch control points in the stream, as (i, j) indices: p00 p01 p02 p03 p13
// p23 p33 p32 p31 p30 p20 p10, then the tensor interior p11 p12 p22 p21.
constexpr int kPatchOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};

} // namespace

// Returns null when the stream has no dictionary, the common entries fail, a function takes other
// than one input, or readData rejects the data.
Ref<PdfShading> PdfMeshShading::create(const PdfStream& stream, PdfResources* resources) {
    const PdfDictionary* dict = stream.dictionary();
    if (!dict) return nullptr;
    Ref<PdfMeshShading> s(new PdfMeshShading);
    s->m_type = dict->getInteger("ShadingType");
    if (!s->readCommon(*dict, resources, false)) return nullptr;
    if (s->m_function && s->m_function->inputCount() != 1) return nullptr;
    // With a function each vertex carries one value t; otherwise it carries one value per colour
    // component.
    s->m_valueCount = s->m_function ? 1 : s->m_colorSpace->componentCount();
    if (!s->readData(*dict, stream.decodedData(true, kMaxDataBytes))) return nullptr;
    // The ramp is built after readData because m_tRange comes from /Decode. For a range of 0..10,
    // entry 0 is t = 0, entry 512 is about 5.005, and entry 1023 is t = 10.
    if (s->m_function) {
        s->m_ramp.resize(kRampSize);
        for (int i = 0; i < kRampSize; ++i) {
            double t = s->m_tRange[0] + (s->m_tRange[1] - s->m_tRange[0]) * i / (kRampSize - 1);
            s->m_ramp[size_t(i)] = s->pixelAt(&t);
        }
    }
    return s;
}

bool PdfMeshShading::readData(const PdfDictionary& dict, const std::string& data) {
    const int bpc = dict.getInteger("BitsPerCoordinate");
    const int bpv = dict.getInteger("BitsPerComponent");
    // Type 5 has no flags, so bpf stays 0 and no flag bits are read per vertex.
    const int bpf = m_type == 5 ? 0 : dict.getInteger("BitsPerFlag");
    auto validBits = [](int b, bool coordinate) {
        return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16 ||
               (coordinate && (b == 24 || b == 32));
    };
    if (!validBits(bpc, true) || !validBits(bpv, false)) return false;
    if (m_type != 5 && bpf != 2 && bpf != 4 && bpf != 8) return false;
    const int nv = m_valueCount;
    auto decodeArr = dict.getArray("Decode");
    // /Decode needs the x and y ranges, then one pair per value; with nv = 3 that is 10 numbers.
    if (!decodeArr || decodeArr->count() < size_t(4 + 2 * nv)) return false;
    std::vector<double> decode = decodeArr->toDoubles();
    for (size_t i = 0; i < size_t(4 + 2 * nv); ++i)
        if (!std::isfinite(decode[i]) || decode[i] == kUndefined) return false;
    // With a function, the decode range of t also sets the range that colorOf maps onto the ramp.
    if (m_function) m_tRange[0] = decode[4], m_tRange[1] = decode[5];
    // Scales a raw field to 0..1. With bpc = 8, raw 255 gives 1.0 and raw 51 gives 0.2; readPoint
    // then maps that linearly, so a decode of 0..100 turns 0.2 into 20.
    const double coordScale = 1.0 / (std::ldexp(1.0, bpc) - 1);
    const double valueScale = 1.0 / (std::ldexp(1.0, bpv) - 1);

    BitReader reader(data);
    auto readPoint = [&]() {
        double x = reader.read(bpc) * coordScale, y = reader.read(bpc) * coordScale;
        return PdfPoint{decode[0] + x * (decode[1] - decode[0]), decode[2] + y * (decode[3] - decode[2])};
    };
    auto readValues = [&](float* out) {
        for (int k = 0; k < nv; ++k) {
            double v = reader.read(bpv) * valueScale;
            out[k] = float(decode[size_t(4 + 2 * k)] +
                           v * (decode[size_t(5 + 2 * k)] - decode[size_t(4 + 2 * k)]));
        }
    };

    if (m_type == 4 || m_type == 5) {
        // The bits one vertex needs. Type 4 also pads to a byte after each vertex, but the loop
        // only requires the unpadded size.
        const uint64_t vertexBits = uint64_t(bpf) + 2 * uint64_t(bpc) + uint64_t(nv) * uint64_t(bpv);
        const int perRow = m_type == 5 ? dict.getInteger("VerticesPerRow") : 0;
        if (m_type == 5 && perRow < 2) return false;
        uint32_t va = 0, vb = 0, vc = 0;
        bool haveTriangle = false;
        std::vector<uint32_t> collecting;
        const size_t perVertex = sizeof(PdfPoint) + size_t(nv) * sizeof(float) + 2 * sizeof(m_triangles[0]);
        // The vertex count is capped at the smaller of kMaxVertices and what fits in
        // kMaxMeshBytes. The estimate allows two triangle entries per vertex, and any further data
        // is ignored.
        const size_t maxVertices = std::min(kMaxVertices, kMaxMeshBytes / perVertex);
        while (reader.has(vertexBits) && m_vertices.size() < maxVertices) {
            uint32_t flag = bpf ? reader.read(bpf) : 0;
            m_vertices.push_back(readPoint());
            m_values.resize(m_values.size() + size_t(nv));
            readValues(&m_values[m_values.size() - size_t(nv)]);
            const uint32_t v = uint32_t(m_vertices.size() - 1);
            if (m_type == 4) {
                reader.align();
                // A flag of 0 starts a new triangle, and the next two vertices complete it
                // whatever their flags. Once three are collected they form an independent
                // triangle.
                if (!collecting.empty() || (flag == 0)) {
                    collecting.push_back(v);
                    if (collecting.size() == 3) {
                        va = collecting[0], vb = collecting[1], vc = collecting[2];
                        m_triangles.push_back({va, vb, vc});
                        haveTriangle = true;
                        collecting.clear();
                    }
                } else if (haveTriangle && flag == 1) {
                    m_triangles.push_back({vb, vc, v});
                    va = vb, vb = vc, vc = v;
                } else if (haveTriangle && flag == 2) {
                    m_triangles.push_back({va, vc, v});
                    vb = vc, vc = v;
                }
            }
        }
        if (m_type == 5) {
            // Only whole rows are used. Each cell between adjacent rows gives two triangles; with
            // perRow 3, cell (0,0) gives (0,1,3) and (1,4,3).
            const size_t rows = m_vertices.size() / size_t(perRow);
            for (size_t r = 0; r + 1 < rows; ++r) {
                for (size_t c = 0; c + 1 < size_t(perRow); ++c) {
                    uint32_t a = uint32_t(r * size_t(perRow) + c), b = a + 1;
                    uint32_t d = uint32_t(a + size_t(perRow)), e = d + 1;
                    m_triangles.push_back({a, b, d});
                    m_triangles.push_back({b, e, d});
                }
            }
        }
        return true;
    }

    // Patches.
    const int pointsFull = m_type == 6 ? 12 : 16;
    PdfPoint prev[16];
    float prevValues[4][PdfColor::kMaxComponents];
    bool havePrev = false;
    const size_t perPatch = 16 * sizeof(PdfPoint) + 4 * size_t(nv) * sizeof(float);
    // The patch count is capped the same way as vertices, by kMaxPatches and by the bytes that 16
    // points and 4 corner colours take.
    const size_t maxPatches = std::min(kMaxPatches, kMaxMeshBytes / perPatch);
    while (patchCount() < maxPatches) {
        if (!reader.has(uint64_t(bpf))) break;
        // Peek whether a whole patch of this kind remains before committing to it.
        BitReader probe = reader;
        uint32_t flag = probe.read(bpf);
        if (flag > 3) break;
        // A continuation reads 4 fewer points and only 2 colours, because one edge and two corners
        // come from the previous patch. For example, type 6 with flag 1 reads 8 points.
        const int newPoints = flag == 0 ? pointsFull : pointsFull - 4;
        const int newColors = flag == 0 ? 4 : 2;
        if (!probe.has(uint64_t(newPoints) * 2 * uint64_t(bpc) +
                       uint64_t(newColors) * uint64_t(nv) * uint64_t(bpv)))
            break;
        reader.read(bpf);
        PdfPoint ordered[16];
        float corner[4][PdfColor::kMaxComponents];
        int first = 0;
        if (flag != 0) {
            if (!havePrev) break; // a continuation without a patch before it: the data is unusable
            // The shared edge of the previous patch in boundary order, and its corner colours.
            static constexpr int kEdgeStart[4] = {0, 3, 6, 9};
            for (int k = 0; k < 4; ++k)
                ordered[k] = prev[(kEdgeStart[flag] + k) % 12];
            // The corners at the ends of that edge become corners 0 and 1. For flag 3 these are
            // the previous (3,0) and (0,0).
            std::copy(prevValues[flag], prevValues[flag] + nv, corner[0]);
            std::copy(prevValues[(flag + 1) % 4], prevValues[(flag + 1) % 4] + nv, corner[1]);
            first = 4;
        }
        for (int k = first; k < pointsFull; ++k)
            ordered[k] = readPoint();
        // With a continuation only corners 2 and 3 come from the stream.
        for (int k = flag == 0 ? 0 : 2; k < 4; ++k)
            readValues(corner[k]);
        // Boundary order -> the 4x4 grid.
        PdfPoint grid[16];
        // For type 6 only the 12 boundary slots are filled here; the interior is computed just
        // below.
        for (int k = 0; k < pointsFull; ++k)
            grid[kPatchOrder[k]] = ordered[k];
        if (m_type == 6) {
            // Coons patch: the interior points that make the tensor-product patch with the same
            // boundary (ISO 32000-1 §8.7.4.5.8).
            auto P = [&](int i, int j) { return grid[i * 4 + j]; };
            auto combine = [&](int ci, int cj, int n1i, int n1j, int n2i, int n2j, int a1i, int a1j, int a2i,
                               int a2j, int f1i, int f1j, int f2i, int f2j, int oi, int oj) {
                PdfPoint r;
                r.x = (-4 * P(ci, cj).x + 6 * (P(n1i, n1j).x + P(n2i, n2j).x) -
                       2 * (P(a1i, a1j).x + P(a2i, a2j).x) + 3 * (P(f1i, f1j).x + P(f2i, f2j).x) -
                       P(oi, oj).x) /
                      9;
                r.y = (-4 * P(ci, cj).y + 6 * (P(n1i, n1j).y + P(n2i, n2j).y) -
                       2 * (P(a1i, a1j).y + P(a2i, a2j).y) + 3 * (P(f1i, f1j).y + P(f2i, f2j).y) -
                       P(oi, oj).y) /
                      9;
                return r;
            };
            // Each interior point weights its nearest corner by -4, the two boundary points beside
            // it by 6, the two corners adjacent along the edges by -2, the two far boundary points
            // by 3 and the opposite corner by -1, all over 9. The weights sum to 9/9 = 1, so
            // moving every boundary point by the same amount moves the interior point by that
            // amount too.
            grid[1 * 4 + 1] = combine(0, 0, 0, 1, 1, 0, 0, 3, 3, 0, 1, 3, 3, 1, 3, 3);
            grid[1 * 4 + 2] = combine(0, 3, 0, 2, 1, 3, 0, 0, 3, 3, 1, 0, 3, 2, 3, 0);
            grid[2 * 4 + 1] = combine(3, 0, 3, 1, 2, 0, 3, 3, 0, 0, 0, 1, 2, 3, 0, 3);
            grid[2 * 4 + 2] = combine(3, 3, 3, 2, 2, 3, 3, 0, 0, 3, 0, 2, 2, 0, 0, 0);
        }
        // This keeps 16 points and 4 * nv corner values per patch, which patchCount and paint rely
        // on.
        m_patchPoints.insert(m_patchPoints.end(), grid, grid + 16);
        for (int k = 0; k < 4; ++k)
            m_patchValues.insert(m_patchValues.end(), corner[k], corner[k] + nv);
        // Remember this patch's boundary for a continuation.
        for (int k = 0; k < 12; ++k)
            prev[k] = grid[kPatchOrder[k]];
        for (int k = 0; k < 4; ++k)
            std::copy(corner[k], corner[k] + nv, prevValues[k]);
        havePrev = true;
    }
    // Parsing no patch or vertex still succeeds, and the shading then paints nothing.
    return true;
}

bool PdfMeshShading::paintedBounds(PdfRectangle& out) const {
    // Patch control points bound their patch, so their box covers everything painted. An empty
    // mesh gives an empty box and still counts as bounded.
    const std::vector<PdfPoint>& pts = m_patchPoints.empty() ? m_vertices : m_patchPoints;
    if (pts.empty()) {
        out = {};
        return true;
    }
    double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const auto& p : pts)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    out = {float(x0), float(y0), float(x1), float(y1)};
    if (!m_bbox.isEmpty()) out = out.intersected(m_bbox);
    return true;
}

uint32_t PdfMeshShading::colorOf(const float* values) const {
    if (m_function) {
        double span = m_tRange[1] - m_tRange[0];
        // A zero span maps every value to the first ramp entry. With a range of 0..10, the value
        // 2.5 gives s = 0.25 and index 256.
        double s = span != 0 ? (values[0] - m_tRange[0]) / span : 0;
        s = s > 0 ? (s < 1 ? s : 1.0) : 0.0; // NaN reads as 0
        return m_ramp[size_t(s * (kRampSize - 1) + 0.5)];
    }
    float rgb[3];
    m_colorSpace->toRgb(values, rgb);
    return packOpaque(rgb);
}

void PdfMeshShading::paintTriangle(const Target& t, const PdfPoint dev[3],
                                   const float* const values[3]) const {
    // This is twice the signed area, and its sign follows the winding. Dividing by it below makes
    // the weights positive inside for either winding.
    const double area =
        (dev[1].x - dev[0].x) * (dev[2].y - dev[0].y) - (dev[2].x - dev[0].x) * (dev[1].y - dev[0].y);
    // The negated comparison also rejects NaN, so degenerate or non-finite triangles are skipped.
    if (!(std::fabs(area) > 1e-12) || !std::isfinite(area)) return;
    double minX = std::min({dev[0].x, dev[1].x, dev[2].x}), maxX = std::max({dev[0].x, dev[1].x, dev[2].x});
    double minY = std::min({dev[0].y, dev[1].y, dev[2].y}), maxY = std::max({dev[0].y, dev[1].y, dev[2].y});
    // Pixel rows and columns whose centres can fall inside, clipped to the target first.
    // Compared as doubles first: far-away or non-finite vertices must not reach an int conversion.
    const double fx0 = std::max(std::ceil(minX - 0.5), double(t.originX));
    const double fx1 = std::min(std::floor(maxX - 0.5), double(t.originX + t.width - 1));
    const double fy0 = std::max(std::ceil(minY - 0.5), double(t.originY));
    const double fy1 = std::min(std::floor(maxY - 0.5), double(t.originY + t.height - 1));
    if (!(fx0 <= fx1) || !(fy0 <= fy1)) return;
    const int x0 = int(fx0), x1 = int(fx1), y0 = int(fy0), y1 = int(fy1);
    const int nv = m_valueCount;
    const double inv = 1.0 / area;
    // The small negative tolerance makes a centre lying exactly on an edge shared by two triangles
    // count as inside both, so it is not left unpainted.
    const double eps = -1e-9;
    float vals[PdfColor::kMaxComponents];
    for (int y = y0; y <= y1; ++y) {
        uint32_t* row = t.row(y - t.originY);
        const double py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5;
            // Barycentric weights of the pixel centre.
            double w0 = ((dev[1].x - px) * (dev[2].y - py) - (dev[2].x - px) * (dev[1].y - py)) * inv;
            double w1 = ((dev[2].x - px) * (dev[0].y - py) - (dev[0].x - px) * (dev[2].y - py)) * inv;
            double w2 = 1 - w0 - w1;
            if (w0 < eps || w1 < eps || w2 < eps) continue;
            // The /BBox is tested in shading space, so the pixel centre is mapped back first.
            if (t.hasBBox) {
                PdfPoint p = t.fromDevice.apply(px, py);
                if (!t.insideBBox(p.x, p.y)) continue;
            }
            for (int k = 0; k < nv; ++k)
                vals[k] = float(w0 * values[0][k] + w1 * values[1][k] + w2 * values[2][k]);
            row[x - t.originX] = colorOf(vals);
        }
    }
}

// Evaluates the tensor-product surface at (grid + 1)^2 points, with u running along i and v along
// j, and maps them to device space. It then fills each cell as two triangles; grid 4 gives 25
// samples and 32 triangles.
void PdfMeshShading::paintPatch(const Target& t, const PdfPoint* points, const float* corners,
                                int grid) const {
    const int nv = m_valueCount;
    const int n = grid + 1;
    std::vector<PdfPoint> dev(size_t(n * n));
    std::vector<float> vals(size_t(n * n * nv));
    for (int a = 0; a < n; ++a) {
        const double u = double(a) / grid;
        double bu[4];
        bernstein(u, bu);
        for (int b = 0; b < n; ++b) {
            const double v = double(b) / grid;
            double bv[4];
            bernstein(v, bv);
            double x = 0, y = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    double w = bu[i] * bv[j];
                    x += w * points[i * 4 + j].x, y += w * points[i * 4 + j].y;
                }
            dev[size_t(a * n + b)] = t.toDevice.apply(x, y);
            // Corner colours: (0,0), (0,3), (3,3), (3,0) -> bilinear in u (i) and v (j).
            const double w00 = (1 - u) * (1 - v), w03 = (1 - u) * v, w33 = u * v, w30 = u * (1 - v);
            float* out = &vals[size_t((a * n + b) * nv)];
            for (int k = 0; k < nv; ++k)
                out[k] = float(w00 * corners[k] + w03 * corners[nv + k] + w33 * corners[2 * nv + k] +
                               w30 * corners[3 * nv + k]);
        }
    }
    for (int a = 0; a < grid; ++a) {
        for (int b = 0; b < grid; ++b) {
            const size_t i00 = size_t(a * n + b), i01 = i00 + 1, i10 = i00 + size_t(n), i11 = i10 + 1;
            PdfPoint t1[3] = {dev[i00], dev[i01], dev[i10]};
            const float* v1[3] = {&vals[i00 * size_t(nv)], &vals[i01 * size_t(nv)], &vals[i10 * size_t(nv)]};
            paintTriangle(t, t1, v1);
            PdfPoint t2[3] = {dev[i01], dev[i11], dev[i10]};
            const float* v2[3] = {&vals[i01 * size_t(nv)], &vals[i11 * size_t(nv)], &vals[i10 * size_t(nv)]};
            paintTriangle(t, t2, v2);
        }
    }
}

void PdfMeshShading::paint(const Target& t) const {
    const int nv = m_valueCount;
    // Triangles are painted before patches, and later writes overwrite earlier ones where they
    // overlap.
    for (const auto& tri : m_triangles) {
        PdfPoint dev[3];
        const float* vals[3];
        for (int k = 0; k < 3; ++k) {
            dev[k] = t.toDevice.apply(m_vertices[tri[size_t(k)]]);
            vals[k] = &m_values[size_t(tri[size_t(k)]) * size_t(nv)];
        }
        paintTriangle(t, dev, vals);
    }
    const size_t patches = patchCount();
    if (patches == 0) return;
    // Grid per patch from its device size, shrunk so all patches together stay within the budget.
    const int budgetGrid = std::max(1, int(std::sqrt(double(kPatchCellBudget) / double(patches))));
    const PdfRectangle area{float(t.originX), float(t.originY), float(t.originX + t.width),
                            float(t.originY + t.height)};
    for (size_t p = 0; p < patches; ++p) {
        const PdfPoint* pts = &m_patchPoints[p * 16];
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int k = 0; k < 16; ++k) {
            PdfPoint d = t.toDevice.apply(pts[k]);
            x0 = std::min(x0, d.x), x1 = std::max(x1, d.x), y0 = std::min(y0, d.y), y1 = std::max(y1, d.y);
        }
        // A matrix that sends the control points to non-finite values makes the patch unpaintable,
        // so it is skipped.
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) continue;
        // The control hull contains the patch: skip patches wholly outside the target.
        if (x1 < area.left || x0 > area.right || y1 < area.bottom || y0 > area.top) continue;
        const double size = std::max(x1 - x0, y1 - y0);
        // Aims for one cell per 4 device pixels along the larger side: 100 pixels gives 25 cells.
        // The size is capped at 1e6 before the int conversion, and the result is clamped to
        // kMaxPatchGrid and the budget.
        int grid = int(std::ceil(std::min(size, 1e6) / 4));
        grid = std::clamp(grid, 1, std::min(kMaxPatchGrid, budgetGrid));
        paintPatch(t, pts, &m_patchValues[p * 4 * size_t(nv)], grid);
    }
}

} // namespace pdf
