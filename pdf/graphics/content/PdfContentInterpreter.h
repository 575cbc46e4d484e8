// Executes command lists: the graphics-state stack, the current transformation, path building,
// text objects and text showing, forms with bounded recursion, cancellation before every command.
// What is painted (or read) is left to a device (pdf/graphics/device/PdfDevice.h).
#pragma once

#include "pdf/fonts/PdfFont.h"
#include "pdf/graphics/content/PdfCommandList.h"
#include "pdf/graphics/content/PdfGraphicsState.h"
#include "pdf/graphics/device/PdfDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;
class PdfResources;
class PdfOptionalContent;

// Shared by an interpreter and every interpreter it starts for offscreen work (groups, masks,
// pattern cells, glyph procedures): cancellation, the nesting bound and the object path.
struct PdfRenderContext {
    // Forms, patterns, soft masks and glyph procedures nested deeper than this are not drawn.
    static constexpr int kMaxDepth = 24;

    PdfDocument* document = nullptr;
    std::function<bool()> cancelCallback;
    bool cancelled = false;
    bool printing = false;
    int depth = 0;
    std::vector<int32_t> objectPath; // object numbers of the forms/patterns/masks being drawn
    int skippedCommands = 0;

    bool isCancelled() {
        if (!cancelled && cancelCallback && cancelCallback()) cancelled = true;
        return cancelled;
    }
    bool onPath(int32_t number) const;
};

// Enters one level of nesting for an object; entered() is false when the bound or a cycle forbids it.
class PdfNestingGuard {
public:
    PdfNestingGuard(PdfRenderContext& context, int32_t number);
    ~PdfNestingGuard();
    bool entered() const { return m_entered; }

private:
    PdfRenderContext& m_context;
    bool m_entered = false;
    bool m_pushed = false;
};

class PdfContentInterpreter {
public:
    // Attaches the device, which must outlive the interpreter's use of it.
    PdfContentInterpreter(PdfRenderContext& context, PdfDevice& device);
    ~PdfContentInterpreter();
    PdfContentInterpreter(const PdfContentInterpreter&) = delete;
    PdfContentInterpreter& operator=(const PdfContentInterpreter&) = delete;

    // Runs the commands with the resources their names were resolved in. Stops when cancelled;
    // a command that fails on malformed input is skipped and counted.
    void execute(const PdfCommandList& commands, const PdfResources* resources);
    // Tells the device the content is done (pending text layers and clips).
    void finish() { m_device.finish(); }
    // Parses a content stream (form, pattern cell, glyph procedure, appearance), cached per document.
    std::shared_ptr<PdfCommandList> commandsOf(const Ref<PdfStream>& stream, const PdfResources* resources);

    PdfDevice& device() { return m_device; }
    PdfGraphicsState& state() { return m_state; }
    const PdfGraphicsState& state() const { return m_state; }
    void setInitialMatrix(const PdfMatrix& m);
    // The pattern space of the current page or form: the CTM when it started.
    const PdfMatrix& baseMatrix() const { return m_baseMatrix; }
    PdfRenderContext& context() const { return m_context; }
    const PdfMatrix& textMatrix() const { return m_tm; }
    size_t stackDepth() const { return m_stack.size(); }
    // The resources of the content being run.
    const PdfResources* resources() const { return m_resources; }

    void saveState();
    void restoreState();
    // Whether content marked with an optional-content group or membership dictionary is shown by
    // the document's default configuration (for printing when the context prints).
    bool isVisible(const Ref<PdfBase>& marker) const;
    // Inside a hidden marked-content sequence: state changes apply, nothing is painted or shown.
    bool isHidden() const { return m_hidden > 0; }

    // Draws a form XObject (with its group, if any) under the current state; nothing when its /OC
    // hides it.
    void drawForm(const Ref<PdfStream>& form, int32_t number, const PdfResources* parentResources);

private:
    class NestedContent;
    class TransparencyGroup;
    struct TextScratch {
        std::vector<PdfGlyph> glyphs;
        std::vector<PdfPoint> positions;
        std::vector<double> advances;
    };

    void run(const PdfCommand& command);
    void runEach(const std::vector<PdfCommand>& commands);
    void runMarkedContent(const PdfCommand& command);
    void applyExtGState(const Ref<PdfBase>& object);
    Ref<PdfFont> loadFont(const Ref<PdfBase>& object, int32_t number);
    void setColor(const PdfCommand& command, bool fill);
    void setSpace(const PdfCommand& command, bool fill);
    void showText(std::string_view bytes, const std::vector<double>* offsets);
    void showTextArray(const Ref<PdfBase>& array);
    void doXObject(const PdfCommand& command);
    void endPath();
    void paint(bool fill, bool stroke, bool evenOdd, bool close);
    void addPoint(PdfDevicePath::Op op, double x, double y);
    void closeSubpath();
    // Executes a form's commands with the form's matrix applied and its box clipped.
    void runForm(const Ref<PdfStream>& form, const std::shared_ptr<PdfCommandList>& commands,
                 const PdfResources* resources);
    void executeType3Glyph(const PdfFont& font, const PdfGlyph& glyph, const PdfMatrix& glyphMatrix,
                           const PdfResources* resources);

    PdfRenderContext& m_context;
    PdfDevice& m_device;
    PdfGraphicsState m_state;
    std::vector<PdfGraphicsState> m_stack;
    size_t m_stackLock = 0;
    const PdfResources* m_resources = nullptr;
    PdfMatrix m_baseMatrix;

    PdfDevicePath m_path;
    PdfPoint m_current, m_start; // user space
    bool m_hasCurrent = false;
    bool m_pathFlat = true; // only horizontal and vertical lines in device space
    int m_pendingClip = 0;  // 0 none, 1 nonzero, 2 even-odd

    int m_hidden = 0; // depth of hidden optional-content sequences
    mutable const PdfOptionalContent* m_optional = nullptr;

    bool m_inText = false;
    PdfMatrix m_tm, m_tlm;
    // Reused between strings; a string shown from inside a glyph procedure gets its own.
    TextScratch m_text;
};

} // namespace pdf
