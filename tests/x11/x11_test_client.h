#pragma once
// A second X client for the display tests: it makes the windows beneath and around the
// overlay and asks the server what it really did with the overlay.
#include <array>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace giftfx::test {

class TestClient {
public:
    explicit TestClient(const std::string& display);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Ok() const { return m_conn && !xcb_connection_has_error(m_conn); }
    xcb_connection_t* Conn() const { return m_conn; }
    xcb_window_t Root() const { return m_root; }

    /// A mapped window filled with one colour (0xRRGGBB).
    xcb_window_t CreateSolidWindow(int x, int y, int w, int h, std::uint32_t rgb);
    void Raise(xcb_window_t w);
    void Destroy(xcb_window_t w);
    /// The root's children, bottom to top.
    std::vector<xcb_window_t> Stack();
    bool Mapped(xcb_window_t w);
    bool OverrideRedirect(xcb_window_t w);
    int Depth(xcb_window_t w);
    /// Position relative to the root, and size.
    bool Geometry(xcb_window_t w, int* x, int* y, int* width, int* height);
    /// Number of rectangles in the window's input shape; -1 on error.
    int InputShapeRectangles(xcb_window_t w);
    /// The WM_HINTS input field (-1 when unset).
    int InputHint(xcb_window_t w);
    /// Moves the pointer and returns the root's child that holds it.
    xcb_window_t ChildUnderPointer(int x, int y);
    void SetWorkArea(int x, int y, int w, int h);
    /// Splits the screen into RandR monitors, each x, y, width, height (the first takes the
    /// screen's output, so the monitor the server made for it goes); primary: the index of the
    /// primary one. False when the server refuses.
    bool SetMonitors(const std::vector<std::array<int, 4>>& monitors, std::size_t primary);
    /// Sets the root window's resource database text, as `xrdb` loads it (e.g. "Xft.dpi:\t192\n").
    void SetResources(const std::string& text);
    /// Draws a rectangle of one pixel value into another client's window, then asks the server
    /// to expose it (as if it had been covered): its owner must paint it again.
    void ScribbleAndExpose(xcb_window_t w, int x, int y, int width, int height, std::uint32_t pixel);
    void Sync();

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
};

}  // namespace giftfx::test
