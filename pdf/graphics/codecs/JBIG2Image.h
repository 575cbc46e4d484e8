// JBIG2 images (ITU-T T.88, embedded streams as in ISO 32000-1 §7.4.7) through jbig2dec.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

class JBIG2Image {
public:
    // Decodes the page of an embedded stream, the segments of globals (from /JBIG2Globals)
    // first. Returns packed 1-bit rows of ceil(width / 8) bytes, width x height as the image
    // dictionary declares, in PDF's sense (0 = black). Any failure gives empty data.
    // incomplete, when given, is set when the stream has segments the decoder leaves out: an
    // intermediate generic region (type 36) and whatever refines it later.
    static std::string decode(std::string_view data, std::string_view globals, int width, int height,
                              bool* incomplete = nullptr);
    // Whether the segments of an embedded stream (headers each followed by their data) include
    // one of the type; the scan stops at a segment of unknown length.
    static bool hasSegmentType(std::string_view data, int type);
    // The decoder places as many symbol instances as a text region's header asks for, also once
    // the region's data has run out (four billion of them keep it busy for many seconds). Returns
    // a copy of the segments with each text region's instance count cut to its pixel count (at
    // least 65,536); empty when no count needed it. decode() applies it.
    static std::string boundTextRegionInstances(std::string_view data);
};

} // namespace pdf
