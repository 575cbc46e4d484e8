// Shared ownership of engine objects: an intrusive atomic count and the counted pointer over it.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace pdf {

// Base of every counted engine object. The count starts at 0; Ref<T> is the only code that changes it.
class PdfReferencedObject {
public:
    PdfReferencedObject() = default;
    PdfReferencedObject(const PdfReferencedObject&) : m_referenceCount(0) {}
    PdfReferencedObject& operator=(const PdfReferencedObject&) { return *this; }
    virtual ~PdfReferencedObject() = default;

    void reference() const noexcept { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the object only on the atomic 1 -> 0 step, so a render thread and the GUI thread
    // dropping their last references at the same time cannot both free it.
    void release() const noexcept {
        if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int referenceCount() const noexcept { return m_referenceCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int> m_referenceCount{0};
};

// Counted pointer: copying retains, moving steals, destruction releases.
template <class T> class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : m_ptr(p) {
        if (m_ptr) m_ptr->reference();
    }
    Ref(const Ref& o) noexcept : Ref(o.m_ptr) {}
    Ref(Ref&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
    template <class U> Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
    template <class U> Ref(Ref<U>&& o) noexcept : m_ptr(o.detach()) {}
    ~Ref() {
        if (m_ptr) m_ptr->release();
    }
    // Assigning references the new object first, then releases the old one; the same object is a no-op.
    Ref& operator=(const Ref& o) noexcept {
        reset(o.m_ptr);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(m_ptr, std::exchange(o.m_ptr, nullptr));
            if (old) old->release();
        }
        return *this;
    }
    void reset(T* p = nullptr) noexcept {
        if (p == m_ptr) return;
        if (p) p->reference();
        T* old = std::exchange(m_ptr, p);
        if (old) old->release();
    }
    // Gives up ownership without releasing (the caller takes over the reference).
    T* detach() noexcept { return std::exchange(m_ptr, nullptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    bool operator==(const Ref& o) const noexcept { return m_ptr == o.m_ptr; }
    bool operator==(std::nullptr_t) const noexcept { return m_ptr == nullptr; }

private:
    T* m_ptr = nullptr;
};

template <class T, class... Args> Ref<T> makeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

} // namespace pdf
