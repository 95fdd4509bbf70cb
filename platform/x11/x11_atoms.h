#pragma once
// Every X atom the backend uses, interned once at Open. The compositor selection
// (_NET_WM_CM_S<screen>) depends on the screen number and is interned beside these.
#include <xcb/xcb.h>

#include <array>
#include <cstddef>

namespace platform::x11 {

enum class Atom : std::size_t {
    UTF8_STRING,
    _NET_WM_NAME,
    _NET_WM_PID,
    _NET_WM_WINDOW_TYPE,
    _NET_WM_WINDOW_TYPE_UTILITY,
    _NET_WM_STATE,
    _NET_WM_STATE_ABOVE,
    _NET_WM_STATE_SKIP_TASKBAR,
    _NET_WM_STATE_SKIP_PAGER,
    _NET_WORKAREA,
    _NET_CURRENT_DESKTOP,
    Count
};

inline constexpr std::array<const char*, static_cast<std::size_t>(Atom::Count)> kAtomNames = {
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
};

/// The interned atoms, indexed by Atom.
class Atoms {
public:
    xcb_atom_t operator[](Atom a) const { return m_atoms[static_cast<std::size_t>(a)]; }
    /// Interns all names with one round trip; false when the connection fails on the way.
    bool Intern(xcb_connection_t* conn);

private:
    std::array<xcb_atom_t, static_cast<std::size_t>(Atom::Count)> m_atoms{};
};

/// Interns one name (one round trip); XCB_ATOM_NONE on failure.
xcb_atom_t InternAtom(xcb_connection_t* conn, const char* name);

}  // namespace platform::x11
