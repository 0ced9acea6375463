/*
 * Looks for a direct child of the root window by its exact title and posts it a close request. The
 * request opens its own display connection, reads each child's title over that same connection,
 * and stops after the first match.
 */
#include "halvane/src/bin/window/xvfb/x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

namespace halvane::viewer::xvfb {

std::optional<std::string> window_title(void* display_ptr, unsigned long window) {
    auto* display = static_cast<Display*>(display_ptr);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so at most 4096 bytes are read. A window without the
    // property still gives Success but leaves data null, hence the second test.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::string title(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return title;
}

bool request_close_by_title(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Window root = DefaultRootWindow(display);
    Window parent = 0, unused = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool sent = false;
    if (XQueryTree(display, root, &unused, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !sent; ++i) {
            // A window without a title gives nullopt, which differs from any string, so it is
            // skipped.
            if (window_title(display, children[i]) != title) continue;
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &event);
            // XSendEvent only queues the request in the client's buffer; the flush pushes it to
            // the server.
            XFlush(display);
            sent = true;
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return sent;
}

}  // namespace halvane::viewer::xvfb
