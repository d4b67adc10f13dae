/*
 * Looks up, focuses, closes and captures X windows by id over one lazily opened connection that is
 * kept for the life of the process. Without a display each function returns an empty result or
 * does nothing. Requests on windows that may vanish run under a temporary error handler: install
 * it, send the requests, XSync, then restore the old one.
 */
#include "support/x11_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

// One connection for the whole test process, opened on first use.
static Display* display(void)
{
    // Remembers a failed attempt too, so later calls return null without trying again.
    static bool tried = false;
    static Display* d = nullptr;
    if (!tried) {
        tried = true;
        d = XOpenDisplay(nullptr);
    }
    return d;
}

// A window that vanishes between two requests is not a test failure.
static int ignoreErrors(Display*, XErrorEvent*)
{
    // Xlib's default handler would end the process; it ignores the value returned here.
    return 0;
}

bool haveX11(void)
{
    return display() != nullptr;
}

int screenWidth(void)
{
    Display* d = display();
    return d ? DisplayWidth(d, DefaultScreen(d)) : 0;
}

std::string windowTitle(unsigned long id)
{
    Display* d = display();
    if (!d || !id)
        return std::string();
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    char* name = nullptr;
    std::string title;
    if (XFetchName(d, (Window)id, &name) && name)
        title = name;
    if (name)
        XFree(name);
    // Errors arrive asynchronously, so the sync must come before the old handler is back, or a
    // late one would reach it.
    XSync(d, False);
    XSetErrorHandler(old);
    return title;
}

unsigned long findWindow(const std::string& titlePrefix)
{
    Display* d = display();
    if (!d)
        return 0;
    // windowTitle swaps handlers as well, but puts back the one it found, so errors stay ignored
    // throughout the search.
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        // Looks only at the root's direct children. A window that is gone or untitled yields an
        // empty title, which matches no prefix except an empty one.
        for (unsigned int i = 0; i < count && !found; i++)
            if (windowTitle(children[i]).compare(0, titlePrefix.size(), titlePrefix) == 0)
                found = children[i];
        if (children)
            XFree(children);
    }
    XSync(d, False);
    XSetErrorHandler(old);
    return found;
}

void focusWindow(unsigned long id)
{
    Display* d = display();
    if (!d)
        return;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    XSetInputFocus(d, id ? (Window)id : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    XSetErrorHandler(old);
}

void askToClose(unsigned long id)
{
    Display* d = display();
    if (!d)
        return;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)id;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 data is passed as longs, even where a long has 64 bits.
    event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, (Window)id, False, NoEventMask, &event);
    XSync(d, False);
    XSetErrorHandler(old);
}

ScreenPicture grabWindow(unsigned long id)
{
    ScreenPicture picture;
    Display* d = display();
    if (!d)
        return picture;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(d, (Window)id, &attributes))
        image = XGetImage(d, (Window)id, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes,
                          ZPixmap);
    // A window that is unmapped or gone makes XGetImage fail, leaving image null; the error is
    // absorbed here.
    XSync(d, False);
    XSetErrorHandler(old);
    if (!image)
        return picture;

    // A TrueColor visual: each channel is a mask of the pixel value.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // Shifts the mask down to bit 0, then scales the channel to 0-255. For mask 0x7e0 the
        // shift is 5 and the mask becomes 63, so a value of 32 gives 32 * 255 / 63 = 129. A zero
        // mask gives 0 and avoids dividing by zero.
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            shift++;
        }
        return mask ? (uint8_t)(((pixel >> shift) & mask) * 255 / mask) : (uint8_t)0;
    };
    picture.width = image->width;
    picture.height = image->height;
    // Rows are packed without padding, three bytes a pixel, as ScreenPicture::at expects.
    picture.rgb.resize((size_t)image->width * image->height * 3);
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &picture.rgb[((size_t)y * image->width + x) * 3];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    // Frees the pixel data along with the structure.
    XDestroyImage(image);
    return picture;
}
