/*
 * Loads font programs into FreeType and serves glyph lookups, metrics and cached coverage bitmaps,
 * plus a cairo face made on first use for drawing. Bytes come either from an owned string
 * (fromMemory) or a read-only mapping of an installed file (fromFile, which caches mappings per
 * path and faces per path, index and synthetic styles). Both paths go through make, which opens
 * the lookup FT_Face and reads its metadata once. Every FreeType face is created and freed through
 * newFace and doneFace under one process-wide mutex, while per-face lookups and the bitmap cache
 * run under m_lookupMutex.
 */
#include "pdf/fonts/platform/PdfFontFace.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

#include <cmath>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace pdf {

// The bytes FreeType reads: an embedded program in memory, or an installed font file mapped
// read-only (a large CJK collection then costs only the pages its glyphs touch).
struct PdfFontFace::Bytes {
    // Holds the program for fromMemory; data and size then point into this string, so it must not
    // be changed after they are set.
    std::string owned;
    const char* data = nullptr;
    size_t size = 0;
    // Non-null only for a mapped file; the destructor unmaps exactly size bytes from it.
    void* mapping = nullptr;

    Bytes() = default;
    // Copies are deleted because a copy would unmap the same mapping a second time, or point data
    // into another object's string.
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() {
        if (mapping) munmap(mapping, size);
    }
};

namespace {

// One FreeType library for the process. Creating and freeing faces on it is serialised.
std::mutex& libraryMutex() {
    static std::mutex m;
    return m;
}

FT_Library library() {
    // Initialised once, thread-safely; if FT_Init_FreeType fails the null library stays for the
    // process and every newFace returns null.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
        return l;
    }();
    return lib;
}

FT_Face newFace(const char* data, size_t size, int index) {
    FT_Library lib = library();
    // A negative index is rejected here before FreeType sees it.
    if (!lib || !data || size == 0 || index < 0) return nullptr;
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Face face = nullptr;
    // FT_New_Memory_Face reads the caller's buffer without copying it, so the bytes must outlive
    // the face; the shared Bytes held by PdfFontFace and CairoFaceHolder keep them alive.
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data), FT_Long(size), index, &face) != 0)
        return nullptr;
    return face;
}

void doneFace(FT_Face face) {
    if (!face) return;
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Done_Face(face);
}

// What the cairo face owns: the FreeType face and the bytes it reads.
struct CairoFaceHolder {
    FT_Face face;
    // Keeps the bytes alive for as long as cairo keeps the drawing face.
    std::shared_ptr<const void> bytes;
};

// Called by cairo as the user-data destroy callback: frees the drawing FT_Face under the library
// mutex, then the holder.
void destroyCairoFaceHolder(void* p) {
    auto* holder = static_cast<CairoFaceHolder*>(p);
    doneFace(holder->face);
    delete holder;
}

// Only the address of this key identifies the user data; its contents are unused.
const cairo_user_data_key_t kHolderKey{};

// Returns the first subtable matching both ids, or null.
FT_CharMap findCharmap(FT_Face face, int platformId, int encodingId) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap cm = face->charmaps[i];
        if (cm->platform_id == platformId && cm->encoding_id == encodingId) return cm;
    }
    return nullptr;
}

// FT_Set_Charmap changes the face's active charmap and it stays changed, which is why
// glyphForUnicode reselects Unicode on each call. A present subtable without the code gives 0, not
// -1.
int64_t lookupIn(FT_Face face, FT_CharMap cm, uint32_t code) {
    if (!cm) return -1;
    if (FT_Set_Charmap(face, cm) != 0) return -1;
    return int64_t(FT_Get_Char_Index(face, code));
}

} // namespace

// Destroying the cairo face only drops this object's reference; the drawing face is freed by
// destroyCairoFaceHolder when cairo lets go of it.
PdfFontFace::~PdfFontFace() {
    if (m_cairoFace) cairo_font_face_destroy(m_cairoFace);
    doneFace(static_cast<FT_Face>(m_lookupFace));
}

Ref<PdfFontFace> PdfFontFace::make(std::shared_ptr<const Bytes> bytes, int faceIndex, bool bold,
                                   bool oblique) {
    FT_Face lookup = newFace(bytes->data, bytes->size, faceIndex);
    if (!lookup) return nullptr;
    if (lookup->num_glyphs <= 0) {
        doneFace(lookup);
        return nullptr;
    }
    Ref<PdfFontFace> face(new PdfFontFace());
    face->m_bytes = bytes;
    face->m_lookupFace = lookup;
    face->m_faceIndex = faceIndex;
    face->m_glyphCount = uint32_t(lookup->num_glyphs);
    face->m_charmapCount = lookup->num_charmaps;
    face->m_hasGlyphNames = FT_HAS_GLYPH_NAMES(lookup);
    // Metrics are scaled to 1/1000 em; for example an ascender of 1854 units at 2048 units per em
    // gives 905.27.
    if (lookup->units_per_EM > 0) {
        face->m_ascender = double(lookup->ascender) * 1000.0 / lookup->units_per_EM;
        face->m_descender = double(lookup->descender) * 1000.0 / lookup->units_per_EM;
    }
    if (lookup->family_name) face->m_family = lookup->family_name;
    if (lookup->style_name) face->m_style = lookup->style_name;
    if (const char* ps = FT_Get_Postscript_Name(lookup)) face->m_postScriptName = ps;
    // A CFF program inside an sfnt wrapper becomes OpenTypeCFF, a bare one CFF; CID Type 1 counts
    // as Type1, and any other format stays Unknown.
    std::string format = FT_Get_Font_Format(lookup) ? FT_Get_Font_Format(lookup) : "";
    if (format == "TrueType")
        face->m_format = Format::TrueType;
    else if (format == "CFF")
        face->m_format = FT_IS_SFNT(lookup) ? Format::OpenTypeCFF : Format::CFF;
    else if (format == "Type 1" || format == "CID Type 1")
        face->m_format = Format::Type1;
    FT_Bool cidKeyed = 0;
    // The call fails for formats that are not CID-capable, leaving m_cidKeyed false.
    if (FT_Get_CID_Is_Internally_CID_Keyed(lookup, &cidKeyed) == 0) face->m_cidKeyed = cidKeyed != 0;

    face->m_syntheticBold = bold;
    face->m_syntheticOblique = oblique;
    return face;
}

cairo_font_face_t* PdfFontFace::cairoFace() const {
    // cairo gets a FreeType face of its own, which it locks while it draws: the lookup face is
    // used under this object's lock, and cairo's face under cairo's.
    std::call_once(m_cairoOnce, [this] {
        FT_Face drawing = newFace(m_bytes->data, m_bytes->size, m_faceIndex);
        if (!drawing) return;
        // cairo does not take ownership of the FT_Face, so ownership is handed over through the
        // holder set as user data.
        cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(drawing, FT_LOAD_NO_HINTING);
        auto* holder = new CairoFaceHolder{drawing, m_bytes};
        // If the status check fails, set_user_data is never reached and the holder is freed by
        // hand; the same happens when attaching it fails.
        if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
            cairo_font_face_set_user_data(cf, &kHolderKey, holder, destroyCairoFaceHolder) !=
                CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(cf);
            destroyCairoFaceHolder(holder);
            return;
        }
        unsigned synth = 0;
        if (m_syntheticBold) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
        if (m_syntheticOblique) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
        if (synth) cairo_ft_font_face_set_synthesize(cf, synth);
        m_cairoFace = cf;
    });
    return m_cairoFace;
}

Ref<PdfFontFace> PdfFontFace::fromMemory(std::string bytes, int faceIndex) {
    // Empty input gives null without touching FreeType.
    if (bytes.empty()) return nullptr;
    auto owned = std::make_shared<Bytes>();
    owned->owned = std::move(bytes);
    // The string is moved in before data is taken from it, so the pointer refers to its final
    // storage.
    owned->data = owned->owned.data();
    owned->size = owned->owned.size();
    return make(owned, faceIndex, false, false);
}

Ref<PdfFontFace> PdfFontFace::fromFile(const std::string& path, int faceIndex, bool syntheticBold,
                                       bool syntheticOblique) {
    // Both caches are static and never evicted, so each mapping lasts for the whole process.
    static std::mutex cacheMutex;
    static std::map<std::tuple<std::string, int, bool, bool>, Ref<PdfFontFace>> faces;
    static std::map<std::string, std::shared_ptr<const Bytes>> files;
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto key = std::make_tuple(path, faceIndex, syntheticBold, syntheticOblique);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    auto& bytes = files[path];
    if (!bytes) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // An open failure returns before anything is cached under the face key, so a later call
        // tries to open the file again.
        if (fd < 0) return nullptr;
        struct stat st {};
        void* mapping = MAP_FAILED;
        // A file of size zero leaves mapping as MAP_FAILED and yields null; closing the descriptor
        // afterwards leaves the mapping valid.
        if (fstat(fd, &st) == 0 && st.st_size > 0)
            mapping = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapping == MAP_FAILED) return nullptr;
        auto mapped = std::make_shared<Bytes>();
        mapped->mapping = mapping;
        mapped->data = static_cast<const char*>(mapping);
        mapped->size = size_t(st.st_size);
        bytes = mapped;
    }
    Ref<PdfFontFace> face = make(bytes, faceIndex, syntheticBold, syntheticOblique);
    faces[key] = face; // failures are remembered too
    return face;
}

uint32_t PdfFontFace::glyphForUnicode(char32_t u) const {
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    auto face = static_cast<FT_Face>(m_lookupFace);
    // Fails with 0 when the face has no Unicode charmap.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return 0;
    return FT_Get_Char_Index(face, FT_ULong(u));
}

uint32_t PdfFontFace::glyphForName(const std::string& name) const {
    // Returns 0 without taking the lock when the name is empty or the face carries no glyph names.
    if (name.empty() || !m_hasGlyphNames) return 0;
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    auto face = static_cast<FT_Face>(m_lookupFace);
    return FT_Get_Name_Index(face, name.c_str());
}

int64_t PdfFontFace::glyphForCmap(int platformId, int encodingId, uint32_t code) const {
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    auto face = static_cast<FT_Face>(m_lookupFace);
    return lookupIn(face, findCharmap(face, platformId, encodingId), code);
}

int64_t PdfFontFace::glyphForFirstCmap(uint32_t code) const {
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    auto face = static_cast<FT_Face>(m_lookupFace);
    if (face->num_charmaps <= 0) return -1;
    return lookupIn(face, face->charmaps[0], code);
}

int64_t PdfFontFace::glyphForBuiltinCode(uint32_t code) const {
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    auto face = static_cast<FT_Face>(m_lookupFace);
    // The encodings are tried in this order and the first charmap with the first encoding found is
    // used.
    for (FT_Encoding enc : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT}) {
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding == enc) return lookupIn(face, face->charmaps[i], code);
        }
    }
    return -1;
}

std::string PdfFontFace::glyphName(uint32_t glyph) const {
    if (!m_hasGlyphNames || glyph >= m_glyphCount) return {};
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    // Names longer than 127 bytes are truncated to fit the buffer.
    char buf[128] = {};
    if (FT_Get_Glyph_Name(static_cast<FT_Face>(m_lookupFace), glyph, buf, sizeof buf) != 0) return {};
    return buf;
}

double PdfFontFace::advanceWidth(uint32_t glyph) const {
    if (glyph >= m_glyphCount) return -1;
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    auto face = static_cast<FT_Face>(m_lookupFace);
    if (face->units_per_EM == 0) return -1;
    // FT_LOAD_NO_SCALE gives the advance in font units; for example 1229 units at 2048 per em
    // gives 600.1.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0)
        return -1;
    return double(face->glyph->advance.x) * 1000.0 / face->units_per_EM;
}

size_t PdfFontFace::MatrixHash::operator()(const std::array<double, 4>& m) const {
    size_t h = 0;
    for (double v : m)
        h = h * 1000003u ^ std::hash<double>()(v);
    return h;
}

bool PdfFontFace::glyphBitmaps(const std::array<double, 4>& em, const std::vector<uint32_t>& glyphs,
                               const std::vector<uint8_t>& phases,
                               std::vector<std::shared_ptr<const PdfGlyphBitmap>>& out) const {
    // The raster path has no emboldening or slant, so synthetic faces are refused, as are
    // mismatched glyph and phase counts. Entries of out filled before a later failure are left in
    // place.
    if (m_syntheticBold || m_syntheticOblique || glyphs.size() != phases.size()) return false;
    // The cache holds this many bytes of coverage per face before it starts afresh.
    constexpr size_t kMaxCacheBytes = 4u << 20;
    out.resize(glyphs.size());
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    // The size is checked before rendering, so one batch can push the cache past the limit;
    // clearing it frees nothing still held by callers' shared pointers.
    if (m_bitmapBytes > kMaxCacheBytes) {
        m_bitmaps.clear();
        m_bitmapBytes = 0;
    }
    // Matrices are compared as exact doubles, and operator[] creates an empty table for a new
    // matrix.
    BitmapTable& table = m_bitmaps[em];
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i] >= m_glyphCount || phases[i] >= kSubpixelPhases) return false;
        // For example glyph 10 at phase 3 gives key 10 * 4 + 3 = 43.
        uint32_t key = glyphs[i] * kSubpixelPhases + phases[i];
        auto it = table.find(key);
        if (it == table.end()) {
            auto bitmap = renderGlyph(glyphs[i], em, phases[i]);
            if (!bitmap) return false;
            // Each entry is also charged 64 bytes of bookkeeping.
            m_bitmapBytes += bitmap->coverage.size() + 64;
            it = table.emplace(key, std::move(bitmap)).first;
        }
        out[i] = it->second;
    }
    return true;
}

std::shared_ptr<const PdfGlyphBitmap>
PdfFontFace::renderGlyph(uint32_t glyph, const std::array<double, 4>& em, int phase) const {
    auto face = static_cast<FT_Face>(m_lookupFace);
    // At 64 pixels per em, the matrix divided by 64; FreeType's y grows upwards, the device's down.
    constexpr double kSize = 64;
    auto fixed = [](double v) { return FT_Fixed(std::lround(v * 65536.0)); };
    FT_Matrix m{fixed(em[0] / kSize), fixed(em[2] / kSize), fixed(-em[1] / kSize), fixed(-em[3] / kSize)};
    // The shift is in 26.6 units; for example phase 2 of 4 gives 2 * 64 / 4 = 32, half a pixel.
    FT_Vector delta{FT_Pos(phase * 64 / kSubpixelPhases), 0};
    auto result = std::make_shared<PdfGlyphBitmap>();
    bool ok = FT_Set_Char_Size(face, FT_F26Dot6(kSize * 64), 0, 72, 72) == 0;
    if (ok) {
        FT_Set_Transform(face, &m, &delta);
        ok = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
             face->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
             FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
        // The transform is reset so later loads on the lookup face do not inherit it.
        FT_Set_Transform(face, nullptr, nullptr);
    }
    if (!ok) return nullptr;
    const FT_Bitmap& b = face->glyph->bitmap;
    // Only 8-bit gray coverage is accepted.
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
    result->left = face->glyph->bitmap_left;
    // bitmap_top counts upwards from the origin, while the device's y grows downwards.
    result->top = -face->glyph->bitmap_top;
    result->width = int(b.width);
    result->height = int(b.rows);
    result->coverage.resize(size_t(b.width) * b.rows);
    for (unsigned y = 0; y < b.rows; ++y) {
        // A negative pitch means rows are stored bottom-up, so they are read in reverse to keep
        // coverage top to bottom.
        const unsigned char* src = b.pitch >= 0 ? b.buffer + size_t(y) * b.pitch
                                                : b.buffer + (size_t(b.rows) - 1 - y) * size_t(-b.pitch);
        std::copy(src, src + b.width, result->coverage.begin() + ptrdiff_t(y) * b.width);
    }
    return result;
}

} // namespace pdf
