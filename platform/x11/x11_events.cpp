// The event pump: what the server sends (events and errors) and noticing that it is gone.
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/x11/x11_overlay.h"

namespace platform::x11 {

// Empties the queue, sends what the handlers asked for, then checks the connection, because
// xcb_poll_for_event returns null both for an empty queue and for a dead connection.
void X11Backend::Pump() {
    if (!m_conn || m_lost) return;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(m_conn)) {
        HandleEvent(ev);
        std::free(ev);
        // Once handling an event has marked the connection lost, the events still queued are
        // dropped.
        if (m_lost) return;
    }
    // Handlers only queue requests, and the loop may sleep right after this, so they must go out
    // now.
    xcb_flush(m_conn);
    CheckConnection();
}

void X11Backend::Sync() {
    if (!m_conn || m_lost) return;
    // The focus itself is of no interest. X handles a client's requests in order, so once this
    // reply is here, the earlier ones are done and their errors and events have arrived for Pump.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    Pump();
}

void X11Backend::CheckConnection() {
    if (m_lost || !m_conn) return;
    const int err = xcb_connection_has_error(m_conn);
    if (!err) return;
    // Set before the listener is told, so a call back into Pump or Sync returns at once and the
    // loss is reported once.
    m_lost = true;
    if (m_link && m_link->watch) {
        m_link->loop->RemoveWatch(m_link->watch);  // a dead socket would wake poll() forever
        m_link->watch = 0;
    }
    std::string why = "the X connection was lost";
    if (err == XCB_CONN_CLOSED_REQ_LEN_EXCEED) why += " (request too long)";
    else if (err == XCB_CONN_CLOSED_MEM_INSUFFICIENT) why += " (out of memory)";
    Log("x11: %s", why.c_str());
    if (m_listener) m_listener->OnBackendLost(why);
}

void X11Backend::HandleEvent(const xcb_generic_event_t* ev) {
    // The top bit marks an event another client sent with SendEvent; without it the type compares
    // normally. Type 0 is an error.
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == 0) {
        HandleError(reinterpret_cast<const xcb_generic_error_t*>(ev));
        return;
    }
    switch (type) {
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
            if (Window* w = Find(e->window)) {
                // From corner and size to edges: x 10, y 20, 40 by 30 becomes {10, 20, 50, 50}. A
                // count of 0 marks the last rectangle of the series.
                const Rect r{e->x, e->y, e->x + e->width, e->y + e->height};
                OnExpose(*w, r, e->count == 0, e->sequence);
            }
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(ev);
            if (Window* w = Find(e->window)) {
                // Some window managers reset the input region at map time.
                ClearInputShape(*w);
            } else if (e->event == m_screen->root) {
                OnRootChildChanged(e->window, XCB_WINDOW_NONE, true);
                // Without XFixes no event tells of a new selection owner, so a new window is the
                // cue to ask again.
                if (!m_hasXfixes) OnCompositorChanged();
            }
            return;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(ev);
            // A new top-level window starts above all its siblings.
            if (e->parent == m_screen->root && !Find(e->window)) {
                OnRootChildChanged(e->window, XCB_WINDOW_NONE, true);
                if (!m_hasXfixes) OnCompositorChanged();
            }
            return;
        }
        case XCB_DESTROY_NOTIFY:
            // Without XFixes a compositor's leaving shows only as its windows going.
            if (!m_hasXfixes) OnCompositorChanged();
            return;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
            if (Window* w = Find(e->window)) {
                // The position kept is the one the server reports, not the one requested.
                w->x = e->x;
                w->y = e->y;
            } else if (e->event == m_screen->root) {
                // above_sibling is the window directly beneath the child that moved, or none when
                // the child is at the bottom.
                OnRootChildChanged(e->window, e->above_sibling, false);
            }
            return;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(ev);
            // A window sent to the bottom cannot cover the overlay, so only the move to the top
            // counts.
            if (e->place == XCB_PLACE_ON_TOP && !Find(e->window)) OnRootChildChanged(e->window, XCB_WINDOW_NONE, true);
            return;
        }
        default:
            break;
    }
    // Extension events are numbered from a base known only at run time, so they cannot be case
    // labels.
    if (m_hasShm && type == m_shmEvent + XCB_SHM_COMPLETION) {
        const auto* e = reinterpret_cast<const xcb_shm_completion_event_t*>(ev);
        OnShmCompletion(e->drawable, e->shmseg);
    } else if (m_hasXfixes && type == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(ev);
        if (e->selection == m_cmSelection) OnCompositorChanged();
    }
}

// Errors of requests sent without waiting arrive here through the event queue. They are counted
// and logged, nothing is retried, and only a failed shared-memory put changes a window's state.
void X11Backend::HandleError(const xcb_generic_error_t* err) {
    ++m_stats.errors;
    Log("x11: X error %u (request %u.%u, resource 0x%x)", err->error_code, err->major_code, err->minor_code,
        err->resource_id);
    // A shared-memory put that failed sends no completion: free the windows for the next push.
    if (m_hasShm && err->major_code == m_shmMajor && err->minor_code == XCB_SHM_PUT_IMAGE) {
        for (auto& [id, w] : m_windows) w.shmBusy = false;
    }
}

}  // namespace platform::x11
