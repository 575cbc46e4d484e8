/*
 * Decodes JPEG 2000 data held in memory through OpenJPEG, after checking the SIZ marker's tile
 * count before the library parses anything. A Decoder owns one codec, stream and image over a
 * MemoryStream; readLayout takes the image area, tile grid and resolution count from the header,
 * and describeComponents works out the colour space and which component is alpha. The scanline
 * source decodes one band at a time, a tile row or a strip of one. It splits the band across up to
 * four threads, each with its own Decoder over a tile-aligned column range, and turns the samples
 * into interleaved 8-bit bytes. Each readRow call gives the next output row, and moving past the
 * current band decodes the band that holds the new row.
 */
#include "pdf/graphics/codecs/JPXImage.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace pdf {

namespace {

// Decoded samples of one band are held as 32-bit integers by the library: a band is at most this.
constexpr uint64_t kMaxBandBytes = uint64_t(64) << 20;
// Cap on output pixels at the chosen resolution, checked in the scanline source's constructor.
constexpr int64_t kMaxJpxPixels = int64_t(1) << 30;
// Upper bound for the threads that decode one band; hardware_concurrency is clamped into 1..4.
constexpr int kMaxWorkers = 4;

// Read position over bytes the caller keeps alive; pos may equal size, meaning the end has been
// reached.
struct MemoryStream {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Returns (OPJ_SIZE_T)-1 once the end is reached, which OpenJPEG takes as end of stream; otherwise
// copies up to n bytes. Example: size 10, pos 8, n 4 copies 2 bytes and leaves pos at 10.
OPJ_SIZE_T streamRead(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<MemoryStream*>(user);
    if (m->pos >= m->size) return OPJ_SIZE_T(-1);
    size_t k = std::min<size_t>(n, m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, k);
    m->pos += k;
    return k;
}

// Backward skips fail when they would pass the start. Forward skips are clamped to the bytes left
// and return the distance actually moved, so the next read after a skip past the end reports end
// of stream.
OPJ_OFF_T streamSkip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryStream*>(user);
    if (n < 0) {
        if (size_t(-n) > m->pos) return -1;
        m->pos -= size_t(-n);
        return n;
    }
    if (size_t(n) > m->size - std::min(m->pos, m->size)) n = OPJ_OFF_T(m->size - std::min(m->pos, m->size));
    m->pos += size_t(n);
    return n;
}

// Absolute seek; a position equal to size is accepted.
OPJ_BOOL streamSeek(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryStream*>(user);
    if (n < 0 || size_t(n) > m->size) return OPJ_FALSE;
    m->pos = size_t(n);
    return OPJ_TRUE;
}

// Silences library messages; failures are still seen through return values and become
// JPXException.
void quiet(const char*, void*) {}

// More tiles than this are refused before the library reads the header: it prepares every
// tile's coding parameters up front, which takes seconds for tens of thousands of tiles.
constexpr uint64_t kMaxTiles = 16384;

// Big-endian 32-bit read; the caller has checked that four bytes exist at at.
uint32_t be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
           uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

// Checks the image and tile sizes of the codestream's SIZ marker (ITU-T T.800 A.5.1).
void checkSize(const std::string& data) {
    // A bare codestream starts with SOC SIZ; a JP2 file holds it in its contiguous codestream box.
    size_t siz = 0;
    // Without a leading SOC SIZ, the first occurrence of the four letters is taken as the
    // codestream box. When SOC SIZ does not follow it, no check is made here.
    if (data.compare(0, 4, "\xFF\x4F\xFF\x51") != 0) {
        size_t box = data.find("jp2c");
        if (box == std::string::npos || data.compare(box + 4, 4, "\xFF\x4F\xFF\x51") != 0)
            return; // the library decides
        siz = box + 4;
    }
    // Four marker bytes, then Lsiz, Rsiz, eight 32-bit fields and Csiz: 42 bytes must be present
    // after siz.
    if (siz + 4 + 38 > data.size()) throw JPXException();
    size_t at = siz + 4 + 2 + 2; // marker pair, Lsiz, Rsiz
    uint64_t xsiz = be32(data, at), ysiz = be32(data, at + 4), xo = be32(data, at + 8),
             yo = be32(data, at + 12);
    uint64_t xt = be32(data, at + 16), yt = be32(data, at + 20), xto = be32(data, at + 24),
             yto = be32(data, at + 28);
    // Tile sizes must be nonzero, the image area must not be empty, and the tile origin must not
    // lie past the image origin.
    if (xt == 0 || yt == 0 || xsiz <= xo || ysiz <= yo || xto > xo || yto > yo) throw JPXException();
    // Tile counts are rounded up, and the product is formed in 64 bits so it cannot overflow.
    // Example: a 100000 x 100000 image with 256-pixel tiles gives 391 x 391 = 152881 tiles, which
    // is refused.
    uint64_t across = (xsiz - xto + xt - 1) / xt, down = (ysiz - yto + yt - 1) / yt;
    if (across * down > kMaxTiles) throw JPXException();
}

// ceil(a / 2^p), a reference-grid coordinate at reduction p. Example: a = 1001, p = 2 gives (1001
// + 3) >> 2 = 251.
uint32_t ceilDivPow2(uint64_t a, int p) {
    return uint32_t((a + (uint64_t(1) << p) - 1) >> p);
}

// One codec over the data, its header read. Owns the library objects.
class Decoder {
public:
    // The stream reads through m_mem, which points into data, so data must outlive the Decoder.
    // checkSize runs before any library call. The codec type comes from the first two bytes, and
    // each failing step throws.
    explicit Decoder(const std::string& data)
        : m_mem{reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0} {
        checkSize(data);
        // A bare codestream starts with SOC; anything else is read as a JP2 file.
        bool raw = data.size() >= 2 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0x4F;
        m_codec = opj_create_decompress(raw ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
        if (!m_codec) throw JPXException();
        opj_set_info_handler(m_codec, quiet, nullptr);
        opj_set_warning_handler(m_codec, quiet, nullptr);
        opj_set_error_handler(m_codec, quiet, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        if (!opj_setup_decoder(m_codec, &params)) throw JPXException();
        // 64 KiB read chunks; OPJ_TRUE makes it an input stream.
        m_stream = opj_stream_create(1 << 16, OPJ_TRUE);
        if (!m_stream) throw JPXException();
        opj_stream_set_user_data(m_stream, &m_mem, nullptr);
        // The total length lets the library bound its seeks and skips.
        opj_stream_set_user_data_length(m_stream, m_mem.size);
        opj_stream_set_read_function(m_stream, streamRead);
        opj_stream_set_skip_function(m_stream, streamSkip);
        opj_stream_set_seek_function(m_stream, streamSeek);
    }
    ~Decoder() {
        if (m_image) opj_image_destroy(m_image);
        if (m_stream) opj_stream_destroy(m_stream);
        if (m_codec) opj_destroy_codec(m_codec);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void setThreads(int n) { opj_codec_set_threads(m_codec, n); }
    // Must run before decodeArea. It fills m_image with the header geometry and rejects images
    // with no components or an empty area.
    void readHeader() {
        if (!opj_read_header(m_stream, m_codec, &m_image) || !m_image || m_image->numcomps == 0 ||
            m_image->x1 <= m_image->x0 || m_image->y1 <= m_image->y0)
            throw JPXException();
    }
    // The resolution factor is set only on the first call because a reused codec decodes several
    // bands. Each call then decodes the given reference-grid area, and every component must come
    // back with data.
    void decodeArea(int reduce, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        if (!m_reduceSet) {
            if (reduce > 0 && !opj_set_decoded_resolution_factor(m_codec, uint32_t(reduce)))
                throw JPXException();
            m_reduceSet = true;
        }
        if (!opj_set_decode_area(m_codec, m_image, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)))
            throw JPXException();
        if (!opj_decode(m_codec, m_stream, m_image)) throw JPXException();
        for (uint32_t c = 0; c < m_image->numcomps; ++c)
            if (!m_image->comps[c].data) throw JPXException();
    }
    // Valid only after readHeader succeeded.
    opj_image_t* image() const { return m_image; }
    opj_codec_t* codec() const { return m_codec; }

private:
    MemoryStream m_mem;
    opj_codec_t* m_codec = nullptr;
    opj_stream_t* m_stream = nullptr;
    opj_image_t* m_image = nullptr;
    bool m_reduceSet = false;
};

// Header geometry plus what describeComponents derives. alphaIndex is -1 when there is no alpha,
// and sycc tells writePart to convert YCC to RGB.
struct Layout {
    JPXInfo info;
    uint32_t x0, y0, x1, y1;     // image area on the reference grid
    uint32_t tx0, ty0, tdx, tdy; // tile grid
    int alphaIndex = -1;
    bool sycc = false;
};

// Components, alpha channel and colour space of an image. The JP2 channel definitions and
// palette are applied only when the library decodes, so this runs again on the first band.
void describeComponents(const opj_image_t* img, Layout& l) {
    // Resets every derived field so a second call on the decoded image replaces what the header
    // suggested.
    l.alphaIndex = -1;
    l.sycc = false;
    l.info.colorSpace = JPXColorSpace::Unknown;
    l.info.components = int(img->numcomps);
    l.info.precision = int(img->comps[0].prec);
    for (uint32_t c = 0; c < img->numcomps; ++c) {
        // Zero subsampling would divide by zero in writePart, and precision outside 1..31 would
        // break its shifts.
        if (img->comps[c].dx == 0 || img->comps[c].dy == 0 || img->comps[c].prec == 0 ||
            img->comps[c].prec > 31)
            throw JPXException();
        // When several components are flagged as alpha, the first one is used.
        if (img->comps[c].alpha && l.alphaIndex < 0) l.alphaIndex = int(c);
    }
    switch (img->color_space) {
    case OPJ_CLRSPC_GRAY:
        l.info.colorSpace = JPXColorSpace::Gray;
        break;
    case OPJ_CLRSPC_SRGB:
        l.info.colorSpace = JPXColorSpace::RGB;
        break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
        l.info.colorSpace = JPXColorSpace::RGB;
        // The conversion needs three components to work on.
        l.sycc = img->numcomps >= 3;
        break;
    case OPJ_CLRSPC_CMYK:
        l.info.colorSpace = JPXColorSpace::CMYK;
        break;
    default:
        break;
    }
    const int n = int(img->numcomps);
    // Examples: two components are read as gray plus alpha; four in sRGB or gray make the last one
    // alpha; four in CMYK or in an unknown space stay colour.
    if (l.alphaIndex < 0) {
        // No channel definition: four components over a three-colour space, or gray and alpha.
        if (n == 2 || (n == 4 && l.info.colorSpace != JPXColorSpace::CMYK &&
                       l.info.colorSpace != JPXColorSpace::Unknown))
            l.alphaIndex = n - 1;
    }
    l.info.hasAlphaChannel = l.alphaIndex >= 0;
    // Example: four sRGB components with alpha give three colour components.
    l.info.colorComponents = n - (l.info.hasAlphaChannel ? 1 : 0);
}

Layout readLayout(Decoder& d) {
    Layout l;
    opj_image_t* img = d.image();
    l.x0 = img->x0, l.y0 = img->y0, l.x1 = img->x1, l.y1 = img->y1;
    // The codestream info gives the tile grid and per-component resolution counts; it is freed
    // just below.
    opj_codestream_info_v2_t* cs = opj_get_cstr_info(d.codec());
    if (!cs) throw JPXException();
    l.tx0 = cs->tx0, l.ty0 = cs->ty0, l.tdx = cs->tdx, l.tdy = cs->tdy;
    l.info.tilesAcross = int(cs->tw);
    l.info.tilesDown = int(cs->th);
    // 33 is a sentinel above any valid count. Without per-component info the image counts as one
    // resolution, and a zero count is raised to 1.
    int resolutions = 33;
    if (cs->m_default_tile_info.tccp_info)
        for (uint32_t c = 0; c < cs->nbcomps; ++c)
            resolutions =
                std::min<int>(resolutions, int(cs->m_default_tile_info.tccp_info[c].numresolutions));
    l.info.resolutions = resolutions == 33 ? 1 : std::max(1, resolutions);
    opj_destroy_cstr_info(&cs);
    if (l.tdx == 0 || l.tdy == 0) throw JPXException();
    // Sizes are clamped to INT32_MAX to fit the int fields.
    l.info.width = int(std::min<uint32_t>(l.x1 - l.x0, INT32_MAX));
    l.info.height = int(std::min<uint32_t>(l.y1 - l.y0, INT32_MAX));
    describeComponents(img, l);
    return l;
}

// Row source over one JPEG 2000 image at a fixed reduction, keeping only the decoders of the
// current band.
class PdfJPXImageScanlineSource : public IPdfImageScanlineSource {
public:
    // Owns the bytes because every Decoder made for a later band points into them.
    PdfJPXImageScanlineSource(std::unique_ptr<std::string> data, Layout layout, bool withAlpha, int reduce)
        : m_data(std::move(data)), m_layout(std::move(layout)), m_reduce(reduce) {
        const auto& l = m_layout;
        // Output origin and size in reduced pixels. Example: x0 = 0, x1 = 1001, reduce 2 gives
        // width 251.
        m_X0 = ceilDivPow2(l.x0, reduce);
        m_Y0 = ceilDivPow2(l.y0, reduce);
        m_width = int(ceilDivPow2(l.x1, reduce) - m_X0);
        m_height = int(ceilDivPow2(l.y1, reduce) - m_Y0);
        if (m_width <= 0 || m_height <= 0 || int64_t(m_width) * m_height > kMaxJpxPixels)
            throw JPXException();
        // Bands: tile rows, cut into strips when a tile row holds too many samples.
        uint64_t rowBytes = uint64_t(m_width) * uint64_t(std::max(l.info.components, 4)) * 4;
        uint64_t stripRows = std::max<uint64_t>(64, kMaxBandBytes / std::max<uint64_t>(rowBytes, 1));
        m_stripRef = uint32_t(std::min<uint64_t>(stripRows << reduce, UINT32_MAX));
        m_workers = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxWorkers);
        // Decoding the first band here makes a stream that fails at once throw from the
        // constructor.
        decodeBand(0); // a stream that fails at once is not drawn
        describeComponents(m_parts.front()->decoder->image(), m_layout);
        // At most four colour bytes are written per pixel.
        m_colorOut = std::min(m_layout.info.colorComponents, 4);
        if (m_colorOut <= 0) throw JPXException();
        m_alphaOut = withAlpha && m_layout.alphaIndex >= 0;
        // Which codestream component gives each output byte.
        for (int c = 0, k = 0; c < m_layout.info.components && k < m_colorOut; ++c)
            if (c != m_layout.alphaIndex) m_map[k++] = c;
        if (m_alphaOut) m_map[m_colorOut] = m_layout.alphaIndex;
    }
    const JPXInfo& info() const { return m_layout.info; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int componentCount() const override { return m_colorOut + (m_alphaOut ? 1 : 0); }
    bool hasAlpha() const override { return m_alphaOut; }

    void readRow(uint8_t* row) override {
        const int nc = componentCount();
        // Reading past the last row repeats the last row's Y.
        const uint32_t Y = m_Y0 + uint32_t(std::min(m_row, m_height - 1));
        ++m_row;
        // After one failure no further band is tried, and every later row is zero-filled.
        if (!m_failed && (Y < m_bandY0 || Y >= m_bandY1)) {
            try {
                decodeBand(bandStartFor(Y));
            } catch (const std::exception&) {
                m_failed = true; // what was drawn stays; the rest is empty
                m_parts.clear();
            }
        }
        if (m_failed || m_parts.empty()) {
            std::memset(row, 0, size_t(m_width) * nc);
            return;
        }
        // Each part fills only its own column range of the row.
        for (auto& part : m_parts)
            writePart(*part, Y, row);
    }

private:
    // One decoded column range of the current band.
    struct Part {
        std::unique_ptr<Decoder> decoder;
        uint32_t X0, X1; // output columns it covers
    };

    // Example: ty0 0, tdy 512, y0 0, m_stripRef 209, reduce 0. Y 700 is in tile row 1 at 512 with
    // strip 0, giving 512; Y 800 is in strip (800 - 512) / 209 = 1, giving 721.
    uint32_t bandStartFor(uint32_t Y) const {
        // The reference-grid row where the band holding output row Y begins.
        const auto& l = m_layout;
        uint64_t ref = uint64_t(Y) << m_reduce;
        uint64_t tileRow = ref < l.ty0 ? 0 : (ref - l.ty0) / l.tdy;
        uint64_t tileTop = std::max<uint64_t>(l.y0, l.ty0 + tileRow * l.tdy);
        uint64_t strip = (ref - std::min(ref, tileTop)) / m_stripRef;
        return uint32_t(tileTop + strip * m_stripRef);
    }

    void decodeBand(uint32_t refTop) {
        const auto& l = m_layout;
        // The band ends at the tile row's end or one strip below refTop, whichever is higher, and
        // never below y1.
        uint64_t tileRow = refTop < l.ty0 ? 0 : (refTop - l.ty0) / l.tdy;
        uint64_t tileBottom = std::min<uint64_t>(l.y1, l.ty0 + (tileRow + 1) * l.tdy);
        uint32_t refBottom = uint32_t(std::min<uint64_t>(tileBottom, uint64_t(refTop) + m_stripRef));
        if (refBottom <= refTop) throw JPXException();
        // Converted to output rows; the band holds at least one row so readRow always makes
        // progress.
        m_bandY0 = ceilDivPow2(refTop, m_reduce);
        m_bandY1 = ceilDivPow2(refBottom, m_reduce);
        if (m_bandY1 <= m_bandY0) m_bandY1 = m_bandY0 + 1;

        // Column ranges at tile boundaries, one per worker.
        int tiles = std::max(1, l.info.tilesAcross);
        int workers = std::min(m_workers, tiles);
        std::vector<std::pair<uint32_t, uint32_t>> columns;
        for (int w = 0; w < workers; ++w) {
            // Tiles are split evenly. Example: 10 tiles over 4 workers give tiles 0-2, 2-5, 5-7
            // and 7-10, and the last range always extends to x1.
            uint64_t firstTile = uint64_t(tiles) * w / workers, endTile = uint64_t(tiles) * (w + 1) / workers;
            uint64_t cx0 = std::max<uint64_t>(l.x0, l.tx0 + firstTile * l.tdx);
            uint64_t cx1 = std::min<uint64_t>(l.x1, l.tx0 + endTile * l.tdx);
            if (w == workers - 1) cx1 = l.x1;
            if (cx1 > cx0) columns.emplace_back(uint32_t(cx0), uint32_t(cx1));
        }
        // A single-tile image keeps its codec from band to band; tiled images get fresh ones.
        bool reuse = tiles == 1 && l.info.tilesDown == 1 && m_parts.size() == 1;
        // The previous band's decoders are freed before new ones are decoded.
        if (!reuse) m_parts.clear();
        std::vector<std::unique_ptr<Part>> parts(columns.size());
        std::atomic<bool> failed{false};
        auto run = [&](size_t i) {
            try {
                std::unique_ptr<Part> part;
                if (reuse) {
                    part = std::move(m_parts[0]);
                } else {
                    part = std::make_unique<Part>();
                    part->decoder = std::make_unique<Decoder>(*m_data);
                    // With one column range the library's own threads are used instead.
                    if (columns.size() == 1) part->decoder->setThreads(m_workers);
                    part->decoder->readHeader();
                }
                part->decoder->decodeArea(m_reduce, columns[i].first, refTop, columns[i].second, refBottom);
                part->X0 = ceilDivPow2(columns[i].first, m_reduce);
                part->X1 = ceilDivPow2(columns[i].second, m_reduce);
                parts[i] = std::move(part);
            } catch (...) {
                failed = true;
            }
        };
        // Range 0 runs on the calling thread and the others on new threads; all are joined before
        // failed is read.
        if (parts.size() == 1) {
            run(0);
        } else {
            std::vector<std::thread> threads;
            for (size_t i = 1; i < parts.size(); ++i)
                threads.emplace_back(run, i);
            run(0);
            for (auto& t : threads)
                t.join();
        }
        // Clears leftovers, such as a moved-out reused part, so a failure leaves no parts behind.
        m_parts.clear();
        if (failed) throw JPXException();
        m_parts = std::move(parts);
    }

    // Writes the part's columns of output row Y.
    void writePart(const Part& part, uint32_t Y, uint8_t* row) const {
        // The decoder's image holds only this part's decoded area, in reduced coordinates.
        const opj_image_t* img = part.decoder->image();
        const int nc = componentCount();
        const bool sycc = m_layout.sycc && m_colorOut >= 3;
        for (int k = 0; k < nc; ++k) {
            const opj_image_comp_t& comp = img->comps[m_map[k]];
            if (comp.w == 0 || comp.h == 0) continue;
            // Sub-sampled components are read at the nearest sample.
            int64_t cy = int64_t(Y) / comp.dy - comp.y0;
            if (comp.dy == 1) cy = int64_t(Y) - comp.y0;
            cy = std::clamp<int64_t>(cy, 0, comp.h - 1);
            const int32_t* line = comp.data + size_t(cy) * comp.w;
            const int prec = int(comp.prec);
            // Signed samples are shifted by half their range into 0..top, where top = 2^prec - 1.
            const int32_t offset = comp.sgnd ? (1 << (prec - 1)) : 0;
            const int32_t top = (prec >= 31) ? INT32_MAX : (1 << prec) - 1;
            for (uint32_t X = part.X0; X < part.X1 && X < m_X0 + uint32_t(m_width); ++X) {
                int64_t cx = comp.dx == 1 ? int64_t(X) - comp.x0 : int64_t(X) / comp.dx - comp.x0;
                cx = std::clamp<int64_t>(cx, 0, comp.w - 1);
                int32_t v = line[cx] + offset;
                v = std::clamp(v, 0, top);
                // Samples of other depths are scaled to 8 bits.
                uint32_t b = prec == 8  ? uint32_t(v)
                             : prec > 8 ? uint32_t(v) >> (prec - 8)
                                        : uint32_t(v) * 255 / uint32_t(top);
                row[size_t(X - m_X0) * nc + k] = uint8_t(std::min<uint32_t>(b, 255));
            }
        }
        // Done in place after all components are written, with Cb and Cr centred on 128.
        if (sycc) {
            // sYCC (IEC 61966-2-1 Annex G) to RGB.
            for (uint32_t X = part.X0; X < part.X1 && X < m_X0 + uint32_t(m_width); ++X) {
                uint8_t* p = row + size_t(X - m_X0) * nc;
                float y = p[0], cb = p[1] - 128.0f, cr = p[2] - 128.0f;
                auto clamp = [](float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
                p[0] = clamp(y + 1.402f * cr);
                p[1] = clamp(y - 0.34413f * cb - 0.71414f * cr);
                p[2] = clamp(y + 1.772f * cb);
            }
        }
    }

    std::unique_ptr<std::string> m_data;
    Layout m_layout;
    int m_reduce;
    uint32_t m_X0 = 0, m_Y0 = 0;
    int m_width = 0, m_height = 0;
    int m_colorOut = 0;
    bool m_alphaOut = false;
    // Up to four colour entries plus one for alpha.
    int m_map[5] = {0, 0, 0, 0, 0};
    // Strip height in reference-grid rows.
    uint32_t m_stripRef = 0;
    int m_workers = 1;
    std::vector<std::unique_ptr<Part>> m_parts;
    // Output rows [m_bandY0, m_bandY1) of the band now decoded.
    uint32_t m_bandY0 = 0, m_bandY1 = 0;
    // Number of rows handed out so far.
    int m_row = 0;
    bool m_failed = false;
};

} // namespace

// Header only, no decoding, so alpha and colour come from the header alone and can differ from
// what the scanline source reports after decoding its first band.
JPXInfo JPXImage::readInfo(std::string_view data) {
    std::string copy(data);
    Decoder d(copy);
    d.readHeader();
    return readLayout(d).info;
}

PdfScanlineSourcePtr JPXImage::createScanlineSource(std::string data, bool withAlpha, int targetWidth,
                                                    int targetHeight, JPXInfo* infoOut) {
    auto bytes = std::make_unique<std::string>(std::move(data));
    // The header decoder is scoped so it is freed before the source builds its own.
    Layout layout;
    {
        Decoder d(*bytes);
        d.readHeader();
        layout = readLayout(d);
    }
    // The smallest resolution level that still covers the target.
    int reduce = 0;
    if (targetWidth > 0 && targetHeight > 0)
        while (reduce + 1 < layout.info.resolutions &&
               ceilDivPow2(layout.x1, reduce + 1) - ceilDivPow2(layout.x0, reduce + 1) >=
                   uint32_t(targetWidth) &&
               ceilDivPow2(layout.y1, reduce + 1) - ceilDivPow2(layout.y0, reduce + 1) >=
                   uint32_t(targetHeight))
            ++reduce;
    auto source =
        std::make_unique<PdfJPXImageScanlineSource>(std::move(bytes), std::move(layout), withAlpha, reduce);
    // Taken after the first band was decoded, so it reflects the decoded components.
    if (infoOut) *infoOut = source->info();
    return source;
}

// Full size with alpha, rows read top to bottom into one buffer.
std::vector<uint8_t> JPXImage::decode(std::string_view data, int& componentCount, int& width, int& height) {
    auto source = createScanlineSource(std::string(data), true, 0, 0);
    componentCount = source->componentCount();
    width = source->width();
    height = source->height();
    std::vector<uint8_t> out(size_t(width) * height * componentCount);
    for (int y = 0; y < height; ++y)
        source->readRow(out.data() + size_t(y) * width * componentCount);
    return out;
}

} // namespace pdf
