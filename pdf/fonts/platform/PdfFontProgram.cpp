/*
 * Loads a font program into memory, opens it with FreeType and keeps it only if it is a scalable
 * sfnt with CFF or TrueType outlines. Measurements are read once into members in thousandths of an
 * em, along with flags from the OS/2 and post tables and the family names. Afterwards, glyph
 * lookups and advance widths go through the kept FreeType face. Subsetting builds a separate
 * HarfBuzz face over the same owned bytes. Those bytes back both libraries, so they stay unchanged
 * for the program's whole life.
 */
#include "pdf/fonts/platform/PdfFontProgram.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pdf {

// Each program owns its own FreeType library and face. The face is released before the library
// because a face belongs to the library that opened it.
struct PdfFontProgram::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

PdfFontProgram::~PdfFontProgram() = default;

namespace {

// Converts font units to thousandths of an em. For example, 1854 units at 2048 units per em gives
// about 905.3. A zero or negative units-per-em yields 0 rather than dividing.
double toThousandths(double units, int unitsPerEm) {
    return unitsPerEm > 0 ? units * 1000.0 / unitsPerEm : 0;
}

// Returns the raw bytes of the first readable family-name record on the Macintosh platform with
// Roman encoding, with no character conversion. Records FreeType cannot read are skipped.
std::string macFamily(FT_Face face) {
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        if (name.name_id == TT_NAME_ID_FONT_FAMILY && name.platform_id == TT_PLATFORM_MACINTOSH &&
            name.encoding_id == TT_MAC_ID_ROMAN)
            return std::string(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    return {};
}

} // namespace

std::unique_ptr<PdfFontProgram> PdfFontProgram::fromFile(const std::string& path, int faceIndex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // Reads the whole file, because FreeType and HarfBuzz both work from the in-memory copy.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromMemory(std::move(bytes), faceIndex);
}

std::unique_ptr<PdfFontProgram> PdfFontProgram::fromMemory(std::string bytes, int faceIndex) {
    // An empty buffer or a negative index gives null before FreeType is involved.
    if (bytes.empty() || faceIndex < 0) return nullptr;
    std::unique_ptr<PdfFontProgram> program(new PdfFontProgram());
    // The bytes are moved into the program before the face is opened, because FreeType reads a
    // memory face from the caller's buffer without copying it.
    program->m_bytes = std::move(bytes);
    program->m_index = faceIndex;
    program->m_face = std::make_unique<Face>();
    Face& f = *program->m_face;
    // On every failure below, the partly built program is dropped, and its Face destructor
    // releases whatever FreeType had already allocated.
    if (FT_Init_FreeType(&f.library) != 0) return nullptr;
    if (FT_New_Memory_Face(f.library, reinterpret_cast<const FT_Byte*>(program->m_bytes.data()),
                           FT_Long(program->m_bytes.size()), faceIndex, &f.face) != 0)
        return nullptr;
    FT_Face face = f.face;
    // Only scalable sfnt programs can be embedded as composite fonts with glyph-index codes.
    if (!FT_IS_SCALABLE(face) || !FT_IS_SFNT(face)) return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    FT_ULong length = 0;
    // A null buffer only asks FreeType for the table length. CFF is tested first; a 'glyf' table
    // is needed only when CFF is absent.
    program->m_cff = FT_Load_Sfnt_Table(face, TTAG_CFF, 0, nullptr, &length) == 0 && length > 0;
    if (!program->m_cff && (FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) != 0 || length == 0))
        return nullptr; // neither TrueType nor CFF outlines (CFF2, bitmap-only)
    program->m_glyphCount = uint32_t(face->num_glyphs);
    const int upem = face->units_per_EM;
    program->m_ascent = toThousandths(face->ascender, upem);
    program->m_descent = toThousandths(face->descender, upem);
    program->m_bbox[0] = toThousandths(face->bbox.xMin, upem);
    program->m_bbox[1] = toThousandths(face->bbox.yMin, upem);
    program->m_bbox[2] = toThousandths(face->bbox.xMax, upem);
    program->m_bbox[3] = toThousandths(face->bbox.yMax, upem);
    // Cap height falls back to the ascent. The OS/2 sCapHeight field exists only from table
    // version 2, and a zero value also keeps the fallback.
    program->m_capHeight = program->m_ascent;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->version >= 2 && os2->sCapHeight > 0)
            program->m_capHeight = toThousandths(os2->sCapHeight, upem);
        // The style flags come from the PANOSE digits. Without an OS/2 table they all stay false,
        // except that the post table below can still set fixed pitch.
        program->m_script = os2->panose[0] == 3;
        program->m_serif = !(os2->panose[1] >= 11 && os2->panose[1] <= 13);
        program->m_fixedPitch = os2->panose[3] == 9;
        program->m_symbol = os2->panose[0] == 5;
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        // italicAngle is 16.16 fixed point. For example, -786432 / 65536 gives -12 degrees.
        program->m_italicAngle = double(post->italicAngle) / 65536.0;
        // The face counts as fixed pitch if either the PANOSE digit or the post table says so. The
        // post flag never clears the other.
        if (post->isFixedPitch) program->m_fixedPitch = true;
    }
    if (face->family_name) program->m_family = face->family_name;
    if (const char* ps = FT_Get_Postscript_Name(face)) program->m_postScriptName = ps;
    program->m_macFamily = macFamily(face);
    return program;
}

// Compares the whole byte content plus the face index, so two faces of one collection file count
// as different programs.
bool PdfFontProgram::sameProgram(const PdfFontProgram& other) const {
    return m_index == other.m_index && m_bytes == other.m_bytes;
}

uint32_t PdfFontProgram::glyphForUnicode(char32_t c) const {
    return FT_Get_Char_Index(m_face->face, FT_ULong(c));
}

double PdfFontProgram::advanceWidth(uint32_t glyph) const {
    FT_Fixed advance = 0;
    // An out-of-range glyph or a FreeType error gives 0. NO_SCALE returns the advance in font
    // units, which are then converted to thousandths.
    if (glyph >= m_glyphCount ||
        FT_Get_Advance(m_face->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0)
        return 0;
    return toThousandths(double(advance), m_face->face->units_per_EM);
}

std::string PdfFontProgram::subset(const std::vector<uint32_t>& glyphs) const {
    // The blob wraps m_bytes read-only without copying. Destroying it right after creating the
    // face only drops this reference, because the HarfBuzz face keeps its own.
    hb_blob_t* blob =
        hb_blob_create(m_bytes.data(), unsigned(m_bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, unsigned(m_index));
    hb_blob_destroy(blob);
    std::string result;
    if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
        hb_set_t* glyphSet = hb_subset_input_glyph_set(input);
        // Glyph 0 is always kept even when not requested. Indexes at or beyond the glyph count are
        // silently left out.
        hb_set_add(glyphSet, 0);
        for (uint32_t g : glyphs)
            if (g < m_glyphCount) hb_set_add(glyphSet, g);
        // Codes in the page are glyph indexes, so every glyph keeps its index in the subset. The
        // layout tables serve shaping, which the written text does not need.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "DSIG"})
            hb_set_add(drop, hb_tag_from_string(tag, 4));
        if (hb_face_t* out = hb_subset_or_fail(face, input)) {
            // The subset face's blob is the serialized font file. It is copied into the result
            // before the blob and the face are released.
            hb_blob_t* data = hb_face_reference_blob(out);
            unsigned size = 0;
            const char* bytes = hb_blob_get_data(data, &size);
            if (bytes && size) result.assign(bytes, size);
            hb_blob_destroy(data);
            hb_face_destroy(out);
        }
        // If creating the input or subsetting fails, nothing is assigned and the result stays
        // empty.
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    return result;
}

} // namespace pdf
