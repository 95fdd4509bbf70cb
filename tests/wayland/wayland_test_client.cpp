// A small native Wayland client for the display tests, one job per run:
//   window RRGGBB       a toplevel window filled with one colour; prints "configured W H" when it
//                       shows and "button X Y" for each pointer button pressed on it
//   panel HEIGHT RRGGBB a panel: a layer surface along the top edge reserving HEIGHT rows
//   click X Y           moves a virtual pointer to (X, Y) of the output, clicks the left button
//                       and exits
//   park X Y            moves the virtual pointer to (X, Y) and exits
// Windows and panels run until they are terminated.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wayland/layer_shell.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace {

constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    wl_surface* surface = nullptr;
    std::uint32_t colour = 0;
    double pointerX = 0, pointerY = 0;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* c = static_cast<Client*>(data);
    auto bind = [&](const wl_interface* iface, std::uint32_t max) {
        return wl_registry_bind(registry, name, iface, version < max ? version : max);
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        c->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        c->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat)
        c->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        c->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        c->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        c->pointerManager =
            static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
}

const wl_registry_listener kRegistry = {Global, [](void*, wl_registry*, std::uint32_t) {}};

/// Fills the surface with the colour at width x height and commits.
void Fill(Client& c, int width, int height) {
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("test-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::exit(3);
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) std::exit(3);
    auto* px = static_cast<std::uint32_t*>(map);
    for (std::size_t i = 0; i < size / 4; ++i) px[i] = 0xff000000u | c.colour;
    munmap(map, size);
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(c.surface, buffer, 0, 0);
    wl_surface_damage_buffer(c.surface, 0, 0, width, height);
    wl_surface_commit(c.surface);
}

// The pointer on the window: where it is, and its button presses.
const wl_pointer_listener kPointer = {
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        auto* c = static_cast<Client*>(data);
        c->pointerX = wl_fixed_to_double(x);
        c->pointerY = wl_fixed_to_double(y);
    },
    [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* c = static_cast<Client*>(data);
        c->pointerX = wl_fixed_to_double(x);
        c->pointerY = wl_fixed_to_double(y);
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
        auto* c = static_cast<Client*>(data);
        if (button == kLeftButton && state == WL_POINTER_BUTTON_STATE_PRESSED) {
            std::printf("button %d %d\n", static_cast<int>(c->pointerX), static_cast<int>(c->pointerY));
            std::fflush(stdout);
        }
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

// A headless seat gains its pointer when the first virtual pointer appears.
const wl_seat_listener kSeat = {
    [](void* data, wl_seat* seat, std::uint32_t caps) {
        auto* c = static_cast<Client*>(data);
        if ((caps & WL_SEAT_CAPABILITY_POINTER) && !c->pointer) {
            c->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(c->pointer, &kPointer, c);
        }
    },
    [](void*, wl_seat*, const char*) {},
};

const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

struct ToplevelSize {
    int width = 0, height = 0;
};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
        auto* s = static_cast<ToplevelSize*>(data);
        s->width = w;
        s->height = h;
    },
    [](void*, xdg_toplevel*) { std::exit(0); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

struct WindowState {
    Client* client;
    ToplevelSize size;
    bool shown = false;
};

const xdg_surface_listener kXdgSurface = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
        auto* s = static_cast<WindowState*>(data);
        xdg_surface_ack_configure(surface, serial);
        const int w = s->size.width > 0 ? s->size.width : 640;
        const int h = s->size.height > 0 ? s->size.height : 480;
        Fill(*s->client, w, h);
        // Ready once the compositor has given it its size (sway tiles it over the whole output).
        if (!s->shown && s->size.width > 0 && s->size.height > 0) {
            std::printf("configured %d %d\n", w, h);
            std::fflush(stdout);
            s->shown = true;
        }
    },
};

struct PanelState {
    Client* client;
    int height;
};

const zwlr_layer_surface_v1_listener kPanel = {
    [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w, std::uint32_t) {
        auto* p = static_cast<PanelState*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        Fill(*p->client, static_cast<int>(w), p->height);
        std::printf("configured %u %d\n", w, p->height);
        std::fflush(stdout);
    },
    [](void*, zwlr_layer_surface_v1*) { std::exit(0); },
};

/// Frees every proxy and closes the connection (the leak checker of sanitizer builds looks).
void Disconnect(Client& c, wl_registry* registry) {
    if (c.pointerManager) zwlr_virtual_pointer_manager_v1_destroy(c.pointerManager);
    if (c.layerShell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(c.layerShell));
    if (c.wmBase) xdg_wm_base_destroy(c.wmBase);
    if (c.seat) wl_seat_destroy(c.seat);
    if (c.shm) wl_shm_destroy(c.shm);
    if (c.compositor) wl_compositor_destroy(c.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(c.display);
}

int Run(wl_display* display) {
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: wayland_test_client window RRGGBB | panel HEIGHT RRGGBB | click X Y | park X Y\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    Client c;
    c.display = wl_display_connect(nullptr);
    if (!c.display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistry, &c);
    wl_display_roundtrip(c.display);

    if (mode == "window" && argc == 3 && c.wmBase) {
        c.colour = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
        if (c.seat) wl_seat_add_listener(c.seat, &kSeat, &c);
        xdg_wm_base_add_listener(c.wmBase, &kWmBase, nullptr);
        c.surface = wl_compositor_create_surface(c.compositor);
        WindowState state{&c, {}, false};
        xdg_surface* xs = xdg_wm_base_get_xdg_surface(c.wmBase, c.surface);
        xdg_surface_add_listener(xs, &kXdgSurface, &state);
        xdg_toplevel* top = xdg_surface_get_toplevel(xs);
        xdg_toplevel_add_listener(top, &kToplevel, &state.size);
        xdg_toplevel_set_title(top, "beneath");
        wl_surface_commit(c.surface);
        return Run(c.display);
    }
    if (mode == "panel" && argc == 4 && c.layerShell) {
        PanelState panel{&c, std::atoi(argv[2])};
        c.colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
        c.surface = wl_compositor_create_surface(c.compositor);
        zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
            c.layerShell, c.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "panel");
        zwlr_layer_surface_v1_add_listener(layer, &kPanel, &panel);
        zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(layer, 0, static_cast<std::uint32_t>(panel.height));
        zwlr_layer_surface_v1_set_exclusive_zone(layer, panel.height);
        wl_surface_commit(c.surface);
        return Run(c.display);
    }
    if ((mode == "click" || mode == "park") && argc == 4 && c.pointerManager) {
        // Output coordinates: the extent is the output's size in surface units, which the test
        // names through GIFTFX_TEST_OUTPUT (WxH); positions beyond it are clamped by the compositor.
        unsigned extentW = 1280, extentH = 800;
        if (const char* e = std::getenv("GIFTFX_TEST_OUTPUT")) std::sscanf(e, "%ux%u", &extentW, &extentH);
        zwlr_virtual_pointer_v1* vp = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointerManager, c.seat);
        const auto x = static_cast<std::uint32_t>(std::atoi(argv[2]));
        const auto y = static_cast<std::uint32_t>(std::atoi(argv[3]));
        // Moved twice, a moment apart: a client that took the new pointer meanwhile sees it enter.
        zwlr_virtual_pointer_v1_motion_absolute(vp, 0, x + 1, y, extentW, extentH);
        zwlr_virtual_pointer_v1_frame(vp);
        wl_display_roundtrip(c.display);
        usleep(200 * 1000);
        zwlr_virtual_pointer_v1_motion_absolute(vp, 1, x, y, extentW, extentH);
        zwlr_virtual_pointer_v1_frame(vp);
        wl_display_roundtrip(c.display);
        if (mode == "click") {
            zwlr_virtual_pointer_v1_button(vp, 1, kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(vp);
            zwlr_virtual_pointer_v1_button(vp, 2, kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(vp);
        }
        wl_display_roundtrip(c.display);
        // The device goes with the connection; the cursor stays where it was put.
        zwlr_virtual_pointer_v1_destroy(vp);
        wl_display_roundtrip(c.display);
        Disconnect(c, registry);
        return 0;
    }
    Disconnect(c, registry);
    return Usage();
}
