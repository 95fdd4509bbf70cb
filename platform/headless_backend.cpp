/*
 * Keeps windows as records in a map instead of on a screen. CreateWindow adds a record and returns
 * its id; later calls look that id up, do nothing when it is unknown, and update or count, so
 * State shows what was done to a window. Present also passes the frame to the sink.
 */
#include "platform/headless_backend.h"

namespace platform {

bool HeadlessBackend::Open(EventLoop& /*loop*/, std::string* /*error*/) { return true; }

WindowId HeadlessBackend::CreateWindow(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Ids count up from 1 and are not reused after DestroyWindow, which leaves 0 to mean failure.
    const WindowId id = m_next++;
    WindowState st;
    st.width = width;
    st.height = height;
    m_windows[id] = st;
    return id;
}

void HeadlessBackend::DestroyWindow(WindowId id) { m_windows.erase(id); }

void HeadlessBackend::MoveWindow(WindowId id, int x, int y) {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    it->second.x = x;
    it->second.y = y;
}

void HeadlessBackend::ResizeWindow(WindowId id, int width, int height) {
    auto it = m_windows.find(id);
    if (it == m_windows.end() || width <= 0 || height <= 0) return;
    it->second.width = width;
    it->second.height = height;
}

void HeadlessBackend::ShowWindow(WindowId id, bool show) {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    // Only a change counts: two shows in a row add 1 to shows, and hiding a new window adds
    // nothing.
    if (show && !it->second.visible) ++it->second.shows;
    if (!show && it->second.visible) ++it->second.hides;
    it->second.visible = show;
}

void HeadlessBackend::RaiseWindow(WindowId id) {
    auto it = m_windows.find(id);
    if (it != m_windows.end()) ++it->second.raises;
}

bool HeadlessBackend::IsVisible(WindowId id) const {
    auto it = m_windows.find(id);
    return it != m_windows.end() && it->second.visible;
}

void HeadlessBackend::Present(WindowId id, const FrameView& frame, const Rect& dirty) {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    ++it->second.presents;
    if (m_sink) m_sink(id, frame, dirty);
}

const HeadlessBackend::WindowState* HeadlessBackend::State(WindowId id) const {
    auto it = m_windows.find(id);
    // The pointer aims into the map, so it dangles once DestroyWindow erases the window.
    return it == m_windows.end() ? nullptr : &it->second;
}

}  // namespace platform
