/*
 * Brings the X connection up and takes it down for the overlay backend. Open connects, learns the
 * server's extensions, atoms and visual, settles the drawing scale, and only then hooks Pump into
 * the event loop, through a watch on the socket and a hook run before sleeping. Both callbacks
 * hold a shared LoopLink whose backend pointer the destructor clears, so they can outlive the
 * backend. The layouts filled in by ChooseVisual describe the server's pixels and bitmaps, and a
 * format that IsSupported refuses ends the setup.
 */
#include "platform/x11/x11_backend.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/x11/x11_overlay.h"
#include "platform/x11/xcb_reply.h"

namespace platform {

// The environment is read here, once per backend. No connection is made until Open.
std::unique_ptr<WindowBackend> CreateX11Backend() {
    return std::make_unique<x11::X11Backend>(x11::OptionsFromEnvironment());
}

}  // namespace platform

namespace platform::x11 {

namespace {

// How long X events may wait for a timer that is due anyway: the slowest frame timer's period,
// so a playing effect's events wait at most a frame; an idle process's timers are further off.
constexpr std::uint32_t kEventDelayMs = 80;

// The text must be exactly "1": unset, empty, "0" and "true" all count as off.
bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

Options OptionsFromEnvironment() {
    Options o;
    o.noShm = EnvFlag("GIFTFX_X11_NOSHM");
    o.fullPush = EnvFlag("GIFTFX_X11_FULLPUSH");
    // atof gives 0 for text that is no number, and Open takes a scale of 0 or less as not set, so
    // a mistyped value falls back to the resource database.
    if (const char* scale = std::getenv("GIFTFX_SCALE"); scale && *scale) o.scale = std::atof(scale);
    return o;
}

// Sends all the requests before it reads the first reply, so the waits overlap instead of adding
// up.
bool Atoms::Intern(xcb_connection_t* conn) {
    std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> cookies{};
    for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
        // The 0 is only_if_exists: a name the server does not know yet gets an atom instead of
        // none.
        cookies[i] = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])),
                                     kAtomNames[i]);
    }
    bool ok = true;
    for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
        // No early exit on failure: the reply to each cookie is collected, and a name that failed
        // is left as XCB_ATOM_NONE.
        XcbReply r(xcb_intern_atom_reply(conn, cookies[i], nullptr));
        m_atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        ok = ok && r;
    }
    return ok;
}

// The reply is awaited inside the call, so a list of names belongs in Atoms, which waits once for
// the lot.
xcb_atom_t InternAtom(xcb_connection_t* conn, const char* name) {
    XcbReply r(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

X11Backend::X11Backend(Options options) : m_options(options) {}

X11Backend::~X11Backend() {
    // The loop may already be gone (or outlive us): its callbacks find the link cleared.
    if (m_link) m_link->backend = nullptr;
    // Without a connection Open never succeeded, so there is nothing on the server to free.
    if (!m_conn) return;
    // A lost connection takes no more requests, and the server drops a client's resources when its
    // connection closes.
    if (!m_lost) {
        for (auto& [id, w] : m_windows) ReleaseWindow(w);
        if (m_colormap) xcb_free_colormap(m_conn, m_colormap);
        // xcb_disconnect does not send what is still queued, so the frees go out first.
        xcb_flush(m_conn);
    }
    m_windows.clear();
    // m_setup and m_screen point into memory the connection owns and are invalid from here on.
    xcb_disconnect(m_conn);
}

bool X11Backend::Open(EventLoop& loop, std::string* error) {
    // A second call does not reconnect; it tells whether the first connection is still alive. A
    // failed Connect leaves m_conn null, so Open may be tried again.
    if (m_conn) return !m_lost;
    if (!Connect(error)) return false;
    // A positive option wins over the resource database. The fallback reads a root window
    // property, so this must come after Connect.
    m_scale = m_options.scale > 0 ? RoundScale(m_options.scale) : ScaleFromResources(ResourceText());
    if (m_scale != 1.0) Log("x11: drawing at scale %.2f", m_scale);
    // The link is shared by the backend and both callbacks, and is complete only once AddWatch has
    // returned the watch's id.
    m_link = std::make_shared<LoopLink>(LoopLink{this, &loop, 0});
    m_link->watch = loop.AddWatch(xcb_get_file_descriptor(m_conn), POLLIN, [link = m_link](short) {
        if (link->backend) {
            link->backend->Pump();
        } else if (link->watch) {
            // The backend went and closed the socket: stop polling it.
            link->loop->RemoveWatch(link->watch);
            // Zero stands for no watch, so a watch is not removed twice.
            link->watch = 0;
        }
    });
    // xcb may have read events into its own queue during a round trip; the descriptor
    // won't signal for those, so drain them before every sleep.
    // A frame timer brings the loop back within a frame: the events may wait for it, which
    // saves a wake-up for each push's completion. Not while pixels wait for that completion.
    loop.AddPrepareHook([link = m_link] {
        // The hook stays registered after the backend has gone and then does nothing.
        if (!link->backend) return;
        link->backend->Pump();
        // Tested after Pump, because Pump may find the connection dead, and CheckConnection then
        // removes the watch and zeroes it.
        if (link->watch)
            link->loop->SetWatchDelay(link->watch, link->backend->PixelsWaitForServer() ? 0 : kEventDelayMs);
    });
    return true;
}

// Each failure goes through fail, which closes the connection and nulls m_conn, so the destructor
// and a later Open see a backend that was never opened.
bool X11Backend::Connect(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (m_conn) xcb_disconnect(m_conn);
        m_conn = nullptr;
        return false;
    };
    // Read for the messages only; xcb_connect with a null name looks up DISPLAY itself.
    const char* display = std::getenv("DISPLAY");
    const std::string name = display ? display : "";
    m_conn = xcb_connect(nullptr, &m_screenNumber);
    // xcb_connect returns an object even when it fails, and that object still has to be released,
    // which fail does.
    if (xcb_connection_has_error(m_conn)) {
        return fail(name.empty() ? "cannot open the X display: DISPLAY is not set"
                                 : "cannot open the X display \"" + name + "\"");
    }
    m_setup = xcb_get_setup(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(m_setup);
    // The screens form a list without random access: screen 2 is reached by two steps, and rem
    // reaches 0 if the list ends sooner.
    for (int i = 0; it.rem && i < m_screenNumber; ++i) xcb_screen_next(&it);
    if (!it.rem) return fail("the X display \"" + name + "\" has no screen " + std::to_string(m_screenNumber));
    m_screen = it.data;

    if (!QueryExtensions() || !m_atoms.Intern(m_conn)) return fail("the X connection failed during setup");
    // ChooseVisual has already written its reason to error; fail is called here to close the
    // connection.
    if (!ChooseVisual(error)) return fail(error ? *error : "no usable visual");

    // The length comes in units of four bytes: 65535 means 262140 bytes.
    m_maxRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(m_conn)) * 4;
    // The option can lower the server's limit but not raise it.
    if (m_options.maxRequestBytes) m_maxRequestBytes = std::min(m_maxRequestBytes, m_options.maxRequestBytes);

    // Stacking changes of top-level windows: to stay above windows that appear later.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // This selection brings the create, map, configure, circulate and destroy events of the root's
    // children that HandleEvent acts on.
    xcb_change_window_attributes(m_conn, m_screen->root, XCB_CW_EVENT_MASK, &rootMask);

    // Watch first, then ask: a compositor that starts between the two is then still reported by an
    // event.
    WatchCompositor();
    m_composited = QueryCompositor();
    // Requests without a reply do not report a broken connection, so it is checked once after the
    // last of them.
    if (xcb_connection_has_error(m_conn)) return fail("the X connection failed during setup");
    Log("x11: display \"%s\" screen %d, %s visual depth %u, %s, shm %s, shape %s", name.c_str(),
        m_screenNumber, m_argb ? "ARGB" : "default", m_depth,
        m_composited ? "compositor running" : "no compositor", m_hasShm ? "yes" : "no",
        m_hasShape ? "yes" : "no");
    return true;
}

// Takes two rounds: which extensions exist, then the versions of those present. In both, the
// requests go out together before the first answer is awaited. A missing extension only leaves its
// flag false; false is returned for a broken connection alone.
bool X11Backend::QueryExtensions() {
    xcb_prefetch_extension_data(m_conn, &xcb_shm_id);
    xcb_prefetch_extension_data(m_conn, &xcb_shape_id);
    xcb_prefetch_extension_data(m_conn, &xcb_randr_id);
    xcb_prefetch_extension_data(m_conn, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_conn, &xcb_shm_id);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_conn, &xcb_shape_id);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(m_conn, &xcb_randr_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_conn, &xcb_xfixes_id);
    // A dead connection yields null extension data, which must not be mistaken for a server
    // without extensions.
    if (xcb_connection_has_error(m_conn)) return false;

    // Version queries only for extensions the server has.
    xcb_shm_query_version_cookie_t shmCookie{};
    xcb_shape_query_version_cookie_t shapeCookie{};
    xcb_randr_query_version_cookie_t randrCookie{};
    xcb_xfixes_query_version_cookie_t xfixesCookie{};
    if (shm && shm->present) shmCookie = xcb_shm_query_version(m_conn);
    if (shape && shape->present) shapeCookie = xcb_shape_query_version(m_conn);
    if (randr && randr->present) randrCookie = xcb_randr_query_version(m_conn, 1, 5);
    // XFixes needs its version negotiated before any other request of it.
    if (xfixes && xfixes->present) xfixesCookie = xcb_xfixes_query_version(m_conn, 5, 0);

    if (shm && shm->present) {
        XcbReply r(xcb_shm_query_version_reply(m_conn, shmCookie, nullptr));
        m_hasShm = static_cast<bool>(r);
        // The server assigns these numbers at run time. HandleError compares the opcode, and
        // HandleEvent adds the event base to the completion code.
        m_shmMajor = shm->major_opcode;
        m_shmEvent = shm->first_event;
    }
    if (shape && shape->present) {
        XcbReply r(xcb_shape_query_version_reply(m_conn, shapeCookie, nullptr));
        m_hasShape = static_cast<bool>(r);
        // Input shapes came with SHAPE 1.1, so a 1.0 server can cut an outline but not an input
        // region.
        m_hasInputShape = r && (r->major_version > 1 || (r->major_version == 1 && r->minor_version >= 1));
    }
    if (randr && randr->present) {
        XcbReply r(xcb_randr_query_version_reply(m_conn, randrCookie, nullptr));
        // A server answering 1.1 leaves this false, while m_randrMinor still becomes 1.
        m_hasRandr = r && r->major_version == 1 && r->minor_version >= 2;
        m_randrMinor = r ? static_cast<int>(r->minor_version) : 0;
    }
    if (xfixes && xfixes->present) {
        XcbReply r(xcb_xfixes_query_version_reply(m_conn, xfixesCookie, nullptr));
        m_hasXfixes = r && r->major_version >= 1;
        m_xfixesEvent = xfixes->first_event;
    }
    return !xcb_connection_has_error(m_conn);
}

bool X11Backend::ChooseVisual(std::string* error) {
    // Prefer a depth-32 TrueColor visual whose colour masks leave the top byte for alpha.
    for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !m_argb; xcb_depth_next(&d)) {
        // A depth of 32 alone is not enough; the masks below decide whether the top byte is free.
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            const xcb_visualtype_t* vt = v.data;
            if (vt->_class == XCB_VISUAL_CLASS_TRUE_COLOR && vt->red_mask == 0xff0000 &&
                vt->green_mask == 0xff00 && vt->blue_mask == 0xff) {
                m_argb = true;
                m_visual = vt->visual_id;
                m_depth = 32;
                m_layout.redMask = vt->red_mask;
                m_layout.greenMask = vt->green_mask;
                m_layout.blueMask = vt->blue_mask;
                // X describes only the red, green and blue masks, so alpha is taken to be the byte
                // they leave over.
                m_layout.alphaMask = 0xff000000;
                break;
            }
        }
    }
    if (!m_argb) {
        // The root's own visual; the shape mask will cut the outline.
        m_visual = m_screen->root_visual;
        m_depth = m_screen->root_depth;
        bool found = false;
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !found; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != m_visual) continue;
                if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                    v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
                    // The root's visual is known by now to be of an unusable class; found stays
                    // false and the error below is returned.
                    break;
                }
                m_layout.redMask = v.data->red_mask;
                m_layout.greenMask = v.data->green_mask;
                m_layout.blueMask = v.data->blue_mask;
                m_layout.alphaMask = 0;
                found = true;
                break;
            }
        }
        if (!found) {
            if (error) *error = "the X screen has neither a 32-bit ARGB visual nor a TrueColor default visual";
            return false;
        }
    }
    // Depth is not storage size: depth 24 is commonly kept in 32 bits. If no format lists the
    // depth, the 0 stays and IsSupported refuses it.
    m_layout.bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(m_setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == m_depth) {
            m_layout.bitsPerPixel = f.data->bits_per_pixel;
            m_layout.scanlinePad = f.data->scanline_pad;
        }
    }
    // This is the server's byte order, which can differ from this machine's when the display is
    // remote.
    m_layout.msbFirst = m_setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    m_bitmap.unit = m_setup->bitmap_format_scanline_unit;
    m_bitmap.pad = m_setup->bitmap_format_scanline_pad;
    m_bitmap.lsbBitFirst = m_setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // X applies the image byte order to bitmap units as well.
    m_bitmap.msbByteFirst = m_layout.msbFirst;
    if (!IsSupported(m_layout)) {
        if (error) *error = "the X visual's pixel format (" + std::to_string(m_layout.bitsPerPixel) +
                            " bits per pixel) is not supported";
        return false;
    }
    if (m_argb) {
        // A window whose visual differs from its parent's cannot inherit the parent's colormap;
        // creating it without its own would fail with a match error.
        m_colormap = xcb_generate_id(m_conn);
        xcb_create_colormap(m_conn, XCB_COLORMAP_ALLOC_NONE, m_colormap, m_screen->root, m_visual);
    }
    return true;
}

// Null means the window is not ours, which is how HandleEvent tells its own windows from others.
// The pointer goes into the map and holds until that entry is erased.
X11Backend::Window* X11Backend::Find(WindowId id) {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

const X11Backend::Window* X11Backend::Find(WindowId id) const {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

}  // namespace platform::x11
