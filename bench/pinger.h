// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How quickly a program's window answers: the window manager's ping
// (_NET_WM_PING) sent to its largest window and timed until the answer
// comes back to the root window. The answer comes from the program's event
// loop, behind whatever waits there.
#include <poll.h>
#include <stdlib.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>

#include "bench/benchutil.h"

struct Pinger {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0, window = 0;
    xcb_atom_t protocols = 0, ping = 0, pid = 0;
    uint32_t serial = 0;

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    bool connect() {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        protocols = atom("WM_PROTOCOLS");
        ping = atom("_NET_WM_PING");
        pid = atom("_NET_WM_PID");
        // The answer is sent to the root window for whoever selects structure
        // notifications or redirection there, as a window manager does.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        return true;
    }
    // The largest viewable top-level window of process `owner`.
    bool find(pid_t owner) {
        window = 0;
        long best = 0;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree) return false;
        xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, kids[i], pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool mine = p && xcb_get_property_value_length(p) == 4 &&
                              *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(owner);
            free(p);
            if (!mine) continue;
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
            const long area = g ? long(g->width) * g->height : 0;
            free(g);
            if (viewable && area > best) {
                best = area;
                window = kids[i];
            }
        }
        free(tree);
        return window != 0;
    }
    // Sends one ping and waits for its answer (at most `limitMs`); returns
    // the seconds it took, or -1.
    double pingOnce(int limitMs) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = protocols;
        e.data.data32[0] = ping;
        e.data.data32[1] = ++serial;
        e.data.data32[2] = window;
        const double sent = now();
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c);
        while (now() - sent < limitMs / 1000.0) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
                bool answered = false;
                if ((ev->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
                    answered = m->window == root && m->data.data32[0] == ping && m->data.data32[1] == serial;
                }
                free(ev);
                if (answered) return now() - sent;
            }
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return -1;
    }
};
