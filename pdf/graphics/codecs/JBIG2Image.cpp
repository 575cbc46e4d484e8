#include "pdf/graphics/codecs/JBIG2Image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <jbig2.h>
// The header defines "inline" away when it is no macro, which C++ code after it must not see.
#undef inline

namespace pdf {

namespace {

// An allocator that refuses to go past a ceiling, so a hostile page or symbol size cannot take
// gigabytes, nor a region far larger than the image keep the decoder busy for seconds. Each
// block carries its size in front of it, and the live blocks form a list, so that a decoder
// stopped halfway (see DecoderWatch) can still be given back in full.
//
// The decoder's work follows what it allocates: a refined symbol instance, for one, takes a new
// bitmap of the refined size and then visits its every pixel. So the bytes handed out while the
// image's own segments decode (the globals are not counted) have a budget too, of a few times
// the image: past it a text region of 160,000 refined instances stops instead of taking 20 s.
struct BlockHeader {
    size_t size;
    BlockHeader* prev;
    BlockHeader* next;
};

constexpr size_t kHeader = 32; // a multiple of 16, to keep the blocks' alignment
static_assert(sizeof(BlockHeader) <= kHeader);

struct BoundedAllocator {
    Jbig2Allocator base;
    size_t used;
    size_t limit;             // all blocks together
    size_t block;             // one block
    size_t handedOut = 0;     // bytes handed out since the count was last reset
    size_t budget = SIZE_MAX; // limit of handedOut
    BlockHeader* live = nullptr;

    void link(BlockHeader* h) {
        h->prev = nullptr;
        h->next = live;
        if (live) live->prev = h;
        live = h;
    }
    void unlink(BlockHeader* h) {
        (h->prev ? h->prev->next : live) = h->next;
        if (h->next) h->next->prev = h->prev;
    }
    // Frees every block still handed out, for a decoder that cannot be asked to any more.
    void releaseAll() {
        while (live) {
            BlockHeader* h = live;
            live = h->next;
            std::free(h);
        }
        used = 0;
    }
};

void* boundedAlloc(Jbig2Allocator* a, size_t size) {
    auto* self = reinterpret_cast<BoundedAllocator*>(a);
    if (size > self->block || self->used + size > self->limit) return nullptr;
    if (size > self->budget - self->handedOut) return nullptr;
    auto* h = static_cast<BlockHeader*>(std::malloc(size + kHeader));
    if (!h) return nullptr;
    h->size = size;
    self->link(h);
    self->used += size;
    self->handedOut += size;
    return reinterpret_cast<uint8_t*>(h) + kHeader;
}

BlockHeader* headerOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeader);
}

void boundedFree(Jbig2Allocator* a, void* block) {
    if (!block) return;
    auto* self = reinterpret_cast<BoundedAllocator*>(a);
    BlockHeader* h = headerOf(block);
    self->unlink(h);
    self->used -= h->size;
    std::free(h);
}

void* boundedRealloc(Jbig2Allocator* a, void* block, size_t size) {
    if (!block) return boundedAlloc(a, size);
    auto* self = reinterpret_cast<BoundedAllocator*>(a);
    BlockHeader* h = headerOf(block);
    const size_t old = h->size;
    if (size > old && (size > self->block || self->used + (size - old) > self->limit)) return nullptr;
    if (size > old && size - old > self->budget - self->handedOut) return nullptr;
    self->unlink(h);
    auto* q = static_cast<BlockHeader*>(std::realloc(h, size + kHeader));
    if (!q) {
        self->link(h); // the old block stays the caller's
        return nullptr;
    }
    q->size = size;
    self->link(q);
    self->used = self->used - old + size;
    if (size > old) self->handedOut += size - old;
    return reinterpret_cast<uint8_t*>(q) + kHeader;
}

// Some loops of the decoder neither allocate nor end with the data: a symbol dictionary whose
// arithmetic-coded data has run out reads an endless series of empty height classes, about four
// billion of them. Each turn reports a diagnostic, so the diagnostics measure the work. A
// sound stream gives a few per symbol and region; past the limit the decoder is left where it
// stands (a jump back to the call that started it) and its blocks are freed with the
// allocator's list.
struct DecoderWatch {
    size_t messages = 0;
    size_t limit = 0;
    std::jmp_buf stop;
};

constexpr size_t kMessageBudgetBase = size_t(1) << 20;

void watchMessages(void* data, const char*, Jbig2Severity, uint32_t) {
    auto* watch = static_cast<DecoderWatch*>(data);
    if (++watch->messages > watch->limit) std::longjmp(watch->stop, 1);
}

// The decoder's entry points under the watch: false when it was stopped. Nothing here needs
// destroying, so the jump skips no destructor.
bool watchedDataIn(DecoderWatch& watch, Jbig2Ctx* ctx, std::string_view bytes, int& result) {
    if (setjmp(watch.stop)) return false;
    result = jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return true;
}

bool watchedCompletePage(DecoderWatch& watch, Jbig2Ctx* ctx) {
    if (setjmp(watch.stop)) return false;
    jbig2_complete_page(ctx);
    return true;
}

// The bytes the image's segments may have handed out: this many per byte of the image, and more.
constexpr size_t kWorkBudgetPerImageByte = 8;
constexpr size_t kWorkBudgetBase = size_t(1) << 20;

// The segment type the installed decoder skips (with the refinements that refer to it).
constexpr int kIntermediateGenericRegion = 36;

uint32_t be32(std::string_view data, size_t at) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    return uint32_t(byte(at)) << 24 | uint32_t(byte(at + 1)) << 16 | uint32_t(byte(at + 2)) << 8 |
           byte(at + 3);
}

// Walks the segments of an embedded stream: visit(type, dataOffset, dataLength) for each, until
// it returns false. A segment of unknown length is visited (with its length as 0xFFFFFFFF) and
// ends the walk, as does a header cut short.
template <class Visit> void forEachSegment(std::string_view data, Visit visit) {
    auto byte = [&](size_t at) { return static_cast<uint8_t>(data[at]); };
    size_t pos = 0;
    while (pos + 6 <= data.size()) {
        uint32_t number = be32(data, pos);
        uint8_t flags = byte(pos + 4);
        pos += 5;
        // Referred-to segments: a count in the top three bits, or 7 and a 29-bit count with
        // retention bits after it.
        uint64_t count = byte(pos) >> 5;
        if (count == 7) {
            if (pos + 4 > data.size()) return;
            count = be32(data, pos) & 0x1FFFFFFFu;
            pos += 4 + (count + 8) / 8;
        } else {
            pos += 1;
        }
        uint64_t referSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        uint64_t skip = count * referSize + ((flags & 0x40) ? 4 : 1);
        if (skip > data.size() - std::min(pos, data.size())) return;
        pos += size_t(skip);
        if (pos + 4 > data.size()) return;
        uint32_t length = be32(data, pos);
        pos += 4;
        if (!visit(flags & 0x3F, pos, length)) return;
        if (length == 0xFFFFFFFFu || length > data.size() - pos) return;
        pos += length;
    }
}

// Text regions: intermediate, immediate and immediate lossless.
constexpr int kTextRegionTypes[] = {4, 6, 7};

// No text region needs more symbol instances than it has pixels (a small one no more than this).
constexpr uint64_t kMinInstanceBound = 65536;

} // namespace

std::string JBIG2Image::boundTextRegionInstances(std::string_view data) {
    std::string bounded;
    forEachSegment(data, [&](int type, size_t at, uint32_t length) {
        if (std::find(std::begin(kTextRegionTypes), std::end(kTextRegionTypes), type) ==
            std::end(kTextRegionTypes))
            return true;
        const size_t end =
            length == 0xFFFFFFFFu ? data.size() : at + std::min<size_t>(length, data.size() - at);
        // Region information (17 bytes), then the region's flags (2).
        if (at + 19 > end) return true;
        const uint64_t pixels = uint64_t(be32(data, at)) * be32(data, at + 4);
        const unsigned regionFlags = unsigned(uint8_t(data[at + 17])) << 8 | uint8_t(data[at + 18]);
        size_t countAt = at + 19;
        if (regionFlags & 0x0001) countAt += 2;                              // Huffman table choices
        if ((regionFlags & 0x0002) && !(regionFlags & 0x8000)) countAt += 4; // refinement AT pixels
        if (countAt + 4 > end) return true;
        const uint64_t bound = std::max(pixels, kMinInstanceBound);
        const uint32_t count = be32(data, countAt);
        if (count <= bound) return true;
        if (bounded.empty()) bounded.assign(data);
        const uint32_t cut = uint32_t(bound);
        for (int i = 0; i < 4; ++i)
            bounded[countAt + size_t(i)] = char(cut >> (24 - 8 * i));
        return true;
    });
    return bounded;
}

bool JBIG2Image::hasSegmentType(std::string_view data, int type) {
    bool found = false;
    forEachSegment(data, [&](int segmentType, size_t, uint32_t) {
        found = segmentType == type;
        return !found;
    });
    return found;
}

std::string JBIG2Image::decode(std::string_view data, std::string_view globals, int width, int height,
                               bool* incomplete) {
    if (incomplete)
        *incomplete = hasSegmentType(data, kIntermediateGenericRegion) ||
                      hasSegmentType(globals, kIntermediateGenericRegion);
    if (width <= 0 || height <= 0 || data.empty()) return {};
    const size_t rowBytes = (size_t(width) + 7) / 8;
    // The page bitmap, the symbols and the regions: a few times the image itself; no one region
    // or page bitmap above twice the image.
    size_t pageBytes = rowBytes * size_t(height);
    BoundedAllocator allocator{
        {boundedAlloc, boundedFree, boundedRealloc},
        0,
        std::min<size_t>(pageBytes * 4 + (size_t(8) << 20), size_t(1) << 30),
        std::min<size_t>(std::max<size_t>(pageBytes * 2, size_t(256) << 10), size_t(1) << 30)};
    Jbig2Allocator* alloc = &allocator.base;

    const std::string boundedData = boundTextRegionInstances(data);
    if (!boundedData.empty()) data = boundedData;
    const std::string boundedGlobals = boundTextRegionInstances(globals);
    if (!boundedGlobals.empty()) globals = boundedGlobals;

    DecoderWatch watch;
    watch.limit = kMessageBudgetBase + pageBytes;
    Jbig2GlobalCtx* globalContext = nullptr;
    if (!globals.empty()) {
        Jbig2Ctx* g = jbig2_ctx_new(alloc, JBIG2_OPTIONS_EMBEDDED, nullptr, watchMessages, &watch);
        if (!g) return {};
        int status = 0;
        if (!watchedDataIn(watch, g, globals, status)) {
            allocator.releaseAll();
            return {};
        }
        if (status < 0) {
            jbig2_ctx_free(g);
            return {};
        }
        globalContext = jbig2_make_global_ctx(g);
    }
    std::string result;
    Jbig2Ctx* ctx = jbig2_ctx_new(alloc, JBIG2_OPTIONS_EMBEDDED, globalContext, watchMessages, &watch);
    allocator.handedOut = 0; // the globals' bytes do not count
    allocator.budget = pageBytes * kWorkBudgetPerImageByte + kWorkBudgetBase;
    if (ctx) {
        int status = 0;
        if (!watchedDataIn(watch, ctx, data, status) || (status >= 0 && !watchedCompletePage(watch, ctx))) {
            allocator.releaseAll(); // the context and the globals with it
            return {};
        }
        Jbig2Image* page = status >= 0 ? jbig2_page_out(ctx) : nullptr;
        if (page) {
            // JBIG2 black is 1, PDF's DeviceGray black 0: every byte is inverted. Rows and columns
            // outside the page read as white.
            result.assign(pageBytes, char(0xFF));
            const size_t copyRows = std::min<size_t>(height, page->height);
            const size_t copyBytes = std::min<size_t>(rowBytes, page->stride);
            for (size_t y = 0; y < copyRows; ++y) {
                const uint8_t* src = page->data + y * page->stride;
                char* dst = result.data() + y * rowBytes;
                for (size_t x = 0; x < copyBytes; ++x)
                    dst[x] = char(~src[x]);
            }
            jbig2_release_page(ctx, page);
        }
        jbig2_ctx_free(ctx);
    }
    if (globalContext) jbig2_global_ctx_free(globalContext);
    return result;
}

} // namespace pdf
