#pragma once
// xcb hands out replies with malloc and leaves freeing them to the caller.
#include <cstdlib>

namespace platform::x11 {

/// Owns one xcb reply (or nothing, when the request failed) and frees it at scope end.
template <typename T>
class XcbReply {
public:
    explicit XcbReply(T* reply) : m_p(reply) {}
    ~XcbReply() { std::free(m_p); }
    XcbReply(const XcbReply&) = delete;
    XcbReply& operator=(const XcbReply&) = delete;

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p;
};

}  // namespace platform::x11
