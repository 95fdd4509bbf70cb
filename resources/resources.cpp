/*
 * Registers the skin layout once per process; later calls do nothing.
 */
#include "resources/resources.h"

void giftfx_register_skin_layout();

void RegisterAppResources() {
    static bool done = false;
    if (done) return;
    done = true;
    giftfx_register_skin_layout();
}
