#include "viewer/engine/EngineSelection.h"

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

using Content = std::shared_ptr<const pdf::PdfRecognizedContent>;

// How far a caret movement looks for the next page with text: a manual has no long runs of
// empty pages, and each page looked at is recognised.
constexpr int kPagesToLookAt = 50;

Content contentOf(pdf::PdfDocument& document, int page) {
    if (page < 0 || page >= document.pageCount()) return nullptr;
    try {
        return pdf::PdfDocumentText::of(document).content(document, page);
    } catch (...) {
        return nullptr;
    }
}

// The recogniser's origin (the crop box's lower left) in user space.
QPointF originOf(const pdf::PdfRecognizedContent& content) {
    return {std::min(content.cropBox.left, content.cropBox.right),
            std::min(content.cropBox.bottom, content.cropBox.top)};
}

QRectF toUser(const pdf::PdfRectangle& r, const QPointF& origin) {
    return QRectF(QPointF(r.left + origin.x(), r.bottom + origin.y()),
                  QPointF(r.right + origin.x(), r.top + origin.y()))
        .normalized();
}

int wordLength(const pdf::PdfRecognizedContent& content, int word) {
    if (word < 0 || size_t(word) >= content.words.size()) return 0;
    return int(content.words[size_t(word)].characterCount);
}

bool wordEnded(const pdf::PdfRecognizedContent& content, int word) {
    const pdf::PdfTextWord& w = content.words[size_t(word)];
    return !w.parts.empty() && content.parts[size_t(w.parts.back())].wordEnded;
}

// Where a caret place stands: the line, the word part and the character of that part (the
// part's character count when the caret stands after its last character).
struct Located {
    int line = -1;
    int part = -1;
    int character = 0;
};

int lineOfPart(const pdf::PdfRecognizedContent& content, int part) {
    for (size_t l = 0; l < content.lines.size(); ++l)
        for (int p : content.lines[l].parts)
            if (p == part) return int(l);
    return -1;
}

Located locate(const pdf::PdfRecognizedContent& content, const TextPosition& position) {
    Located result;
    if (position.word < 0 || size_t(position.word) >= content.words.size()) return result;
    const pdf::PdfTextWord& word = content.words[size_t(position.word)];
    for (size_t i = 0; i < word.parts.size(); ++i) {
        const pdf::PdfTextWordPart& part = content.parts[size_t(word.parts[i])];
        const int first = part.wrapOffset;
        const int count = int(part.characters.size());
        const bool last = i + 1 == word.parts.size();
        if (position.offset < first + count || last) {
            result.part = word.parts[i];
            result.character = std::clamp(position.offset - first, 0, count);
            break;
        }
    }
    if (result.part >= 0) result.line = lineOfPart(content, result.part);
    return result;
}

pdf::PdfPoint toContent(const QPointF& user, const QPointF& origin) {
    return {user.x() - origin.x(), user.y() - origin.y()};
}

// A caret range [start, end) as the engine's range, whose end character is included. False when
// it holds no character.
bool engineRange(const pdf::PdfRecognizedContent& content, const TextRange& range,
                 pdf::PdfPageTextRange& out) {
    out = {};
    out.pageIndex = range.pageIndex;
    if (content.words.empty()) return false;
    if (range.wholePage) {
        out = pdf::wholePageRange(content);
        out.pageIndex = range.pageIndex;
        return true;
    }
    TextPosition start = range.start, end = range.end;
    const int words = int(content.words.size());
    if (start.word < 0) start = {range.pageIndex, 0, 0};
    if (end.word >= words) end = {range.pageIndex, words - 1, wordLength(content, words - 1)};
    if (start.offset >= wordLength(content, start.word)) start = {range.pageIndex, start.word + 1, 0};
    if (start.word >= words) return false;
    pdf::PdfPageTextPosition last;
    if (end.offset > 0) {
        last = {end.word, std::min(end.offset, wordLength(content, end.word)) - 1};
    } else {
        if (end.word <= 0) return false;
        last = {end.word - 1, -1};
    }
    const int lastOffset = last.offset < 0 ? wordLength(content, last.wordIndex) - 1 : last.offset;
    if (last.wordIndex < start.word || (last.wordIndex == start.word && lastOffset < start.offset))
        return false;
    out.startPosition = {start.word, start.offset};
    out.endPosition = last;
    return true;
}

// The engine's range (end character included) as a caret range.
TextRange caretRange(const pdf::PdfRecognizedContent& content, const pdf::PdfPageTextRange& range, int page) {
    TextRange result;
    result.pageIndex = page;
    result.start = {page, range.startPosition.wordIndex, std::max(0, range.startPosition.offset)};
    const int endWord = range.endPosition.wordIndex;
    result.end = {page, endWord,
                  range.endPosition.offset < 0
                      ? wordLength(content, endWord)
                      : std::min(range.endPosition.offset + 1, wordLength(content, endWord))};
    return result;
}

// The character box of a located caret: the character it stands before, or the last one.
const pdf::PdfTextCharacter* characterAt(const pdf::PdfRecognizedContent& content, const Located& at,
                                         bool& after) {
    after = false;
    if (at.part < 0) return nullptr;
    const pdf::PdfTextWordPart& part = content.parts[size_t(at.part)];
    if (part.characters.empty()) return nullptr;
    if (at.character >= int(part.characters.size())) {
        after = true;
        return &part.characters.back();
    }
    return &part.characters[size_t(at.character)];
}

// The caret place on a line nearest to a horizontal place (content coordinates, along the line).
TextPosition placeOnLine(const pdf::PdfRecognizedContent& content, int line, double x, int page) {
    TextPosition best;
    double bestDistance = 1e300;
    for (int partIndex : content.lines[size_t(line)].parts) {
        const pdf::PdfTextWordPart& part = content.parts[size_t(partIndex)];
        for (size_t c = 0; c < part.characters.size(); ++c) {
            const pdf::PdfRectangle box = part.characters[c].bounds.boundingBox();
            for (int side = 0; side < 2; ++side) {
                const double edge = side == 0 ? box.left : box.right;
                const double distance = std::abs(edge - x);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = {page, part.wordIndex, part.wrapOffset + int(c) + side};
                }
            }
        }
    }
    return best;
}

TextPosition lineStart(const pdf::PdfRecognizedContent& content, int line, int page) {
    const auto& parts = content.lines[size_t(line)].parts;
    if (parts.empty()) return {};
    const pdf::PdfTextWordPart& part = content.parts[size_t(parts.front())];
    return {page, part.wordIndex, part.wrapOffset};
}

TextPosition lineEnd(const pdf::PdfRecognizedContent& content, int line, int page) {
    const auto& parts = content.lines[size_t(line)].parts;
    if (parts.empty()) return {};
    const pdf::PdfTextWordPart& part = content.parts[size_t(parts.back())];
    return {page, part.wordIndex, part.wrapOffset + int(part.characters.size())};
}

// The nearest page after (step 1) or before (step -1) page that has text, or -1.
int pageWithText(pdf::PdfDocument& document, int page, int step, Content& content) {
    for (int i = 1, p = page + step; i <= kPagesToLookAt && p >= 0 && p < document.pageCount();
         ++i, p += step) {
        content = contentOf(document, p);
        if (content && !content->words.empty()) return p;
    }
    content = nullptr;
    return -1;
}

QDateTime dateOf(const pdf::PdfDictionary* info, const char* key) {
    if (!info) return {};
    const double date = info->getDate(key);
    if (date == pdf::kNoDate || !std::isfinite(date)) return {};
    const pdf::PdfUtils::DateParts p = pdf::PdfUtils::decodeDate(date);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

} // namespace

TextPosition engineTextPositionAt(pdf::PdfDocument& document, int page, const QPointF& user) {
    const Content content = contentOf(document, page);
    if (!content || content->words.empty()) return {};
    const pdf::PdfPoint point = toContent(user, originOf(*content));
    pdf::PdfPageTextPosition found;
    if (!pdf::findTextPosition(*content, point, found)) return {};
    if (found.wordIndex < 0 || size_t(found.wordIndex) >= content->words.size()) return {};
    TextPosition result{page, found.wordIndex,
                        std::clamp(found.offset, 0, wordLength(*content, found.wordIndex))};
    // The second half of a character puts the caret after it.
    bool after = false;
    if (const pdf::PdfTextCharacter* character = characterAt(*content, locate(*content, result), after);
        character && !after) {
        pdf::PdfPoint corners[4];
        character->bounds.corners(corners);
        const double cx = (corners[0].x + corners[2].x) / 2, cy = (corners[0].y + corners[2].y) / 2;
        const double along = (point.x - cx) * std::cos(character->bounds.angle) +
                             (point.y - cy) * std::sin(character->bounds.angle);
        if (along > 0) result.offset = std::min(result.offset + 1, wordLength(*content, result.word));
    }
    return result;
}

TextRange engineTextUnitAt(pdf::PdfDocument& document, const TextPosition& position, TextUnit unit) {
    const Content content = contentOf(document, position.pageIndex);
    if (!content || content->words.empty()) return {};
    if (unit == TextUnit::Page) {
        TextRange range;
        range.pageIndex = position.pageIndex;
        range.start = enginePageTextStart(document, position.pageIndex);
        range.end = enginePageTextEnd(document, position.pageIndex);
        range.wholePage = true;
        return range;
    }
    const int word = std::clamp(position.word, 0, int(content->words.size()) - 1);
    const int length = wordLength(*content, word);
    const pdf::PdfPageTextPosition at{word, std::clamp(position.offset, 0, std::max(0, length - 1))};
    const pdf::PdfPageTextRange found =
        unit == TextUnit::Word ? pdf::wordRangeAt(*content, at) : pdf::lineRangeAt(*content, at);
    return caretRange(*content, found, position.pageIndex);
}

TextPosition enginePageTextStart(pdf::PdfDocument& document, int page) {
    const Content content = contentOf(document, page);
    if (!content || content->words.empty()) return {};
    return {page, 0, 0};
}

TextPosition enginePageTextEnd(pdf::PdfDocument& document, int page) {
    const Content content = contentOf(document, page);
    if (!content || content->words.empty()) return {};
    const int last = int(content->words.size()) - 1;
    return {page, last, wordLength(*content, last)};
}

TextPosition engineMoveCaret(pdf::PdfDocument& document, const TextPosition& position, CaretMove move) {
    Content content = contentOf(document, position.pageIndex);
    if (!content || content->words.empty()) return position;
    const int page = position.pageIndex;
    const int words = int(content->words.size());
    const int word = std::clamp(position.word, 0, words - 1);
    const int offset = std::clamp(position.offset, 0, wordLength(*content, word));
    switch (move) {
    case CaretMove::CharForward:
        if (offset < wordLength(*content, word)) return {page, word, offset + 1};
        // A word without a space after it ends where the next one begins: one stop, not two.
        if (word + 1 < words)
            return {page, word + 1,
                    wordEnded(*content, word) ? 0 : std::min(1, wordLength(*content, word + 1))};
        if (Content next; pageWithText(document, page, 1, next) >= 0) return {next->pageIndex, 0, 0};
        return position;
    case CaretMove::CharBack:
        if (offset > 0) return {page, word, offset - 1};
        if (word > 0) {
            const int length = wordLength(*content, word - 1);
            return {page, word - 1, wordEnded(*content, word - 1) ? length : std::max(0, length - 1)};
        }
        if (Content previous; pageWithText(document, page, -1, previous) >= 0) {
            const int last = int(previous->words.size()) - 1;
            return {previous->pageIndex, last, wordLength(*previous, last)};
        }
        return position;
    case CaretMove::WordNext:
        if (word + 1 < words) return {page, word + 1, 0};
        if (Content next; pageWithText(document, page, 1, next) >= 0) return {next->pageIndex, 0, 0};
        return {page, word, wordLength(*content, word)};
    case CaretMove::WordPrev:
        if (offset > 0) return {page, word, 0};
        if (word > 0) return {page, word - 1, 0};
        if (Content previous; pageWithText(document, page, -1, previous) >= 0)
            return {previous->pageIndex, int(previous->words.size()) - 1, 0};
        return position;
    case CaretMove::LineStart:
    case CaretMove::LineEnd: {
        const Located at = locate(*content, {page, word, offset});
        if (at.line < 0) return position;
        return move == CaretMove::LineStart ? lineStart(*content, at.line, page)
                                            : lineEnd(*content, at.line, page);
    }
    case CaretMove::LineUp:
    case CaretMove::LineDown: {
        const Located at = locate(*content, {page, word, offset});
        if (at.line < 0) return position;
        bool after = false;
        const pdf::PdfTextCharacter* character = characterAt(*content, at, after);
        if (!character) return position;
        const pdf::PdfRectangle box = character->bounds.boundingBox();
        const double x = after ? box.right : box.left;
        const int line = at.line + (move == CaretMove::LineDown ? 1 : -1);
        if (line >= 0 && size_t(line) < content->lines.size()) return placeOnLine(*content, line, x, page);
        Content other;
        const int otherPage = pageWithText(document, page, move == CaretMove::LineDown ? 1 : -1, other);
        if (otherPage < 0 || other->lines.empty()) return position;
        return placeOnLine(*other, move == CaretMove::LineDown ? 0 : int(other->lines.size()) - 1, x,
                           otherPage);
    }
    case CaretMove::DocumentStart:
        for (int p = 0; p < document.pageCount() && p < page + 1; ++p)
            if (TextPosition start = enginePageTextStart(document, p); start.isValid()) return start;
        return position;
    case CaretMove::DocumentEnd:
        for (int p = document.pageCount() - 1, looked = 0; p >= page && looked < kPagesToLookAt;
             --p, ++looked)
            if (TextPosition end = enginePageTextEnd(document, p); end.isValid()) return end;
        return position;
    }
    return position;
}

QRectF engineCaretBox(pdf::PdfDocument& document, const TextPosition& position) {
    const Content content = contentOf(document, position.pageIndex);
    if (!content) return {};
    bool after = false;
    const pdf::PdfTextCharacter* character = characterAt(*content, locate(*content, position), after);
    if (!character) return {};
    const pdf::PdfRectangle box = character->bounds.boundingBox();
    const QPointF origin = originOf(*content);
    const double x = (after ? box.right : box.left) + origin.x();
    return QRectF(x, box.bottom + origin.y(), 1, box.height());
}

std::vector<QRectF> engineTextRangeBoxes(pdf::PdfDocument& document, const TextRange& range) {
    std::vector<QRectF> boxes;
    const Content content = contentOf(document, range.pageIndex);
    if (!content) return boxes;
    pdf::PdfPageTextRange engine;
    if (!engineRange(*content, range, engine)) return boxes;
    const QPointF origin = originOf(*content);
    for (const pdf::PdfOrientedRect& rect : pdf::rangeRects(*content, engine))
        boxes.push_back(toUser(rect.boundingBox(), origin));
    return boxes;
}

QString engineTextOfRanges(pdf::PdfDocument& document, const std::vector<TextRange>& ranges,
                           const DocumentSource::FindProgress& progress) {
    std::u32string text;
    bool first = true;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const TextRange& range = ranges[i];
        if (progress && !progress(range.pageIndex, double(i) / double(ranges.size()))) return {};
        // One page at a time, let go before the next: a whole document's selection holds no more
        // recognised pages than the document's own cache does.
        const Content content = contentOf(document, range.pageIndex);
        pdf::PdfPageTextRange engine;
        if (!content || !engineRange(*content, range, engine)) continue;
        // Ranges are separated by a line break, as pdf::rangesText joins them.
        if (!first && !text.empty() && text.back() != U'\n') text.push_back(U'\n');
        first = false;
        text += pdf::rangeText(*content, engine);
    }
    return QString::fromStdString(pdf::PdfUtils::utf32ToUtf8(text));
}

std::vector<TextRange> engineTextRangesInRect(pdf::PdfDocument& document, int page, const QRectF& user) {
    std::vector<TextRange> ranges;
    const Content content = contentOf(document, page);
    if (!content) return ranges;
    const QPointF origin = originOf(*content);
    const QRectF r = user.normalized();
    const pdf::PdfRectangle rect{float(r.left() - origin.x()), float(r.top() - origin.y()),
                                 float(r.right() - origin.x()), float(r.bottom() - origin.y())};
    for (const pdf::PdfPageTextRange& range : pdf::rectRanges(*content, rect))
        ranges.push_back(caretRange(*content, range, page));
    return ranges;
}

std::vector<PageImage> enginePageImages(pdf::PdfDocument& document, int page) {
    std::vector<PageImage> images;
    const Content content = contentOf(document, page);
    if (!content) return images;
    const QPointF origin = originOf(*content);
    int index = 0;
    for (const pdf::PdfRecognizedImage& image : content->images) {
        PageImage item;
        item.bounds = toUser(image.bounds, origin);
        item.id = image.objectNumber >= 0 ? image.objectNumber : -1 - index;
        ++index;
        if (item.bounds.width() > 0 && item.bounds.height() > 0) images.push_back(item);
    }
    return images;
}

DocumentProperties engineDocumentProperties(pdf::PdfDocument& document) {
    DocumentProperties p;
    try {
        const pdf::Ref<pdf::PdfDictionary> info = document.info();
        if (info) {
            auto text = [&](const char* key) { return QString::fromStdString(info->getTextString(key)); };
            p.title = text("Title");
            p.author = text("Author");
            p.subject = text("Subject");
            p.keywords = text("Keywords");
            p.creator = text("Creator");
            p.producer = text("Producer");
            p.created = dateOf(info.get(), "CreationDate");
            p.modified = dateOf(info.get(), "ModDate");
        }
        p.version = QString::fromStdString(document.version());
        p.fileSize = QFileInfo(QString::fromStdString(document.fileName())).size();
        p.encrypted = document.isEncrypted();
        if (pdf::PdfSecurityHandler* security = document.securityHandler())
            p.encryption = QString::fromStdString(security->methodDescription());
    } catch (...) {
    }
    return p;
}

} // namespace viewer
