// A page of the page tree with its effective (inherited) attributes, and the lazily read
// content and annotations, which pack() releases again.
#pragma once

#include "pdf/model/PdfPage.h"

#include <atomic>
#include <optional>

namespace pdf {

class PdfResourcesImpl;

// What a page tree object hands down to its kids (ISO 32000-1 §7.7.3.4, as this reader applies it).
struct PdfPageTreeInheritance {
    PdfRectangle mediaBox, bleedBox, trimBox, artBox; // all zero: not set
    double userUnit = 0;                              // 0: not set
    bool hasRotation = false;
    int rotation = 0;
    std::shared_ptr<PdfResourcesImpl> resources;
};

class PdfPageImpl : public PdfPage {
public:
    struct Attributes {
        PdfRectangle mediaBox, cropBox, bleedBox, trimBox, artBox;
        double userUnit = 1;
        int rotation = 0;
        std::shared_ptr<PdfResourcesImpl> resources;
    };

    PdfPageImpl(PdfDocument* document, Ref<PdfDictionary> dictionary, int index, Attributes attributes);
    ~PdfPageImpl() override;

    int index() const override { return m_index; }
    int32_t objectNumber() const override { return m_dictionary->number(); }
    Ref<PdfDictionary> dictionary() const override { return m_dictionary; }

    PdfRectangle mediaBox() const override { return m_attr.mediaBox; }
    PdfRectangle cropBox() const override { return m_attr.cropBox; }
    PdfRectangle bleedBox() const override { return m_attr.bleedBox; }
    PdfRectangle trimBox() const override { return m_attr.trimBox; }
    PdfRectangle artBox() const override { return m_attr.artBox; }
    double userUnit() const override { return m_attr.userUnit; }
    int rotation() const override { return m_rotation.load(); }
    void setRotation(int degrees) override;
    bool rotationChanged() const override { return m_rotation.load() != m_attr.rotation; }

    PdfResources* resources() const override;
    Ref<PdfDictionary> resourcesDictionary() const override;
    std::string contentData() const override;
    Ref<PdfArray> annotations() const override;

    std::recursive_mutex& lock() const override { return m_lock; }
    void pack() override;
    PdfDocument* document() const override { return m_document; }

    // The content streams of /Contents in order (ISO 32000-1 §7.7.3.3).
    std::vector<Ref<PdfStream>> contentStreams() const;
    // True while lazily built data is held (for tests and memory accounting).
    bool holdsData() const;

    // Normalises a /Rotate value: multiples of 90 to 0, 90, 180 or 270; anything else to 0.
    static int normaliseRotation(int64_t degrees);

private:
    PdfDocument* m_document;
    Ref<PdfDictionary> m_dictionary;
    int m_index;
    Attributes m_attr;
    std::atomic<int> m_rotation; // read by render threads while the GUI thread turns the page
    mutable std::recursive_mutex m_lock;
    mutable std::optional<std::string> m_content;
    mutable std::optional<Ref<PdfArray>> m_annotations;
};

} // namespace pdf
