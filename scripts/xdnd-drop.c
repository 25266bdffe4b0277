/* Drops files on a window as a file manager does, through the X drag and
 * drop protocol (XDND): enter, position, drop, then the file list handed
 * over as text/uri-list when the window asks for it, until it says it has
 * finished. For the window scripts; built by them with the C compiler.
 *
 *   xdnd-drop WINDOW-ID FILE...   (exit 0 once the window took the drop)
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

/* Plays the source side of a drag on one display connection, kept in dpy. A small window that is
   never mapped owns the drag selection and receives the target's answers. After the opening
   messages a single event loop waits for the target's status, sends the drop once and serves the
   file list on request. It ends when the target reports that it has finished, or when no event
   comes in time. */
static Display *dpy;
static Atom XdndAware, XdndEnter, XdndPosition, XdndStatus, XdndDrop, XdndFinished,
    XdndSelection, XdndActionCopy, UriList;

/* The first data slot carries the source window in each message, so that the target knows whom to
   answer. With format 32 Xlib takes the slots as longs, whatever the width of long. */
static void send(Window target, Atom type, long l1, long l2, long l3, long l4, Window source) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = dpy;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &e);
    XFlush(dpy);
}

/* "file://" and the path with every byte outside the unreserved ones
 * escaped, one line per file. */
static char *uri_list(int n, char **files) {
    /* Worst case: 7 bytes for the scheme, 3 for each path byte, 2 for the line end, and 1 for the
       closing zero. The path "/a b" reserves 7 + 12 + 2 + 1 = 22 and uses 16. */
    size_t size = 1;
    for (int i = 0; i < n; ++i) size += 7 + 3 * strlen(files[i]) + 2;
    char *out = malloc(size), *p = out;
    for (int i = 0; i < n; ++i) {
        p += sprintf(p, "file://");
        /* Read as unsigned, so a byte above 127 prints as two hex digits and not as a
           sign-extended number. Slashes stay as they are, and paths should be absolute, since the
           text after the scheme up to the next slash is read as a host. */
        for (const unsigned char *c = (const unsigned char *)files[i]; *c; ++c) {
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                strchr("/-._~", *c))
                *p++ = (char)*c;
            else
                p += sprintf(p, "%%%02X", *c);
        }
        p += sprintf(p, "\r\n");
    }
    *p = 0;
    return out;
}

/* The next event within `seconds`; 0 on time-out. */
static int next_event(XEvent *e, double seconds) {
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        /* Checked before select, because events Xlib has already read into its queue no longer
           make the socket readable. */
        if (XPending(dpy)) {
            XNextEvent(dpy, e);
            return 1;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        /* The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s is 1 - 0.8 =
           0.2. */
        const double spent = (double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
        if (spent > seconds) return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        /* Waits at most a tenth of a second before looking at the clock again. The set and the
           time are rebuilt each round because select may change them. */
        struct timeval tv = {0, 100000};
        select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xdnd-drop WINDOW-ID FILE...\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "xdnd-drop: no display\n");
        return 1;
    }
    /* Base 0 accepts the id in decimal or in hex with 0x. */
    const Window target = (Window)strtoul(argv[1], NULL, 0);
    XdndAware = XInternAtom(dpy, "XdndAware", False);
    XdndEnter = XInternAtom(dpy, "XdndEnter", False);
    XdndPosition = XInternAtom(dpy, "XdndPosition", False);
    XdndStatus = XInternAtom(dpy, "XdndStatus", False);
    XdndDrop = XInternAtom(dpy, "XdndDrop", False);
    XdndFinished = XInternAtom(dpy, "XdndFinished", False);
    XdndSelection = XInternAtom(dpy, "XdndSelection", False);
    XdndActionCopy = XInternAtom(dpy, "XdndActionCopy", False);
    UriList = XInternAtom(dpy, "text/uri-list", False);

    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    /* A window without the property still yields Success, with a count of 0, so both are tested. */
    if (XGetWindowProperty(dpy, target, XdndAware, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success ||
        count == 0) {
        fprintf(stderr, "xdnd-drop: window 0x%lx does not take drops\n", (unsigned long)target);
        return 1;
    }
    /* Xlib returns format 32 data as longs. The version spoken is the lower of the target's and 5. */
    long version = *(long *)data;
    XFree(data);
    if (version > 5) version = 5;

    const Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, source, PropertyChangeMask);
    /* Ownership and the list come before the first message, since the target may ask for the data
       as soon as it knows of the drag. */
    XSetSelectionOwner(dpy, XdndSelection, source, CurrentTime);
    char *list = uri_list(argc - 2, argv + 2);

    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, target, &attributes);
    int x = 0, y = 0;
    Window child;
    /* The position message needs root coordinates, so the middle of the target is translated. */
    XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);

    /* The version sits in the top byte, so 5 becomes 0x05000000. The low bit stays clear, meaning
       that the types fit in the message itself. */
    send(target, XdndEnter, version << 24, (long)UriList, 0, 0, source);
    /* x goes in the upper half and y in the lower; the mask keeps a negative y from overwriting x. */
    send(target, XdndPosition, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime,
         (long)XdndActionCopy, source);
    int dropped = 0, finished = 0;
    XEvent e;
    /* The 20 seconds count anew for each event, not for the whole drop. */
    while (!finished && next_event(&e, 20)) {
        if (e.type == ClientMessage && e.xclient.message_type == XdndStatus && !dropped) {
            /* Bit 0 of the status says whether the target would accept a drop here. Later status
               messages are ignored once the drop is sent. */
            if (!(e.xclient.data.l[1] & 1)) {
                fprintf(stderr, "xdnd-drop: the window refused the files\n");
                return 1;
            }
            send(target, XdndDrop, 0, CurrentTime, 0, 0, source);
            dropped = 1;
        } else if (e.type == SelectionRequest) {
            XSelectionRequestEvent *r = &e.xselectionrequest;
            XEvent reply;
            memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = dpy;
            reply.xselection.requestor = r->requestor;
            reply.xselection.selection = r->selection;
            reply.xselection.target = r->target;
            reply.xselection.time = r->time;
            /* None tells the requestor that the conversion failed, and it stays so for types other
               than text/uri-list. */
            reply.xselection.property = None;
            if (r->target == UriList) {
                /* Older clients may leave the property empty; by convention the target's name then
                   serves as the property. */
                const Atom property = r->property != None ? r->property : r->target;
                XChangeProperty(dpy, r->requestor, property, UriList, 8, PropModeReplace,
                                (const unsigned char *)list, (int)strlen(list));
                reply.xselection.property = property;
            }
            /* Sent after the property is written, as the requestor reads it on this notice. */
            XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
            XFlush(dpy);
        } else if (e.type == ClientMessage && e.xclient.message_type == XdndFinished) {
            finished = 1;
        }
    }
    /* Requests may come more than once, so the list is kept until the loop has ended. */
    free(list);
    XCloseDisplay(dpy);
    if (!finished) {
        fprintf(stderr, "xdnd-drop: the window did not finish the drop\n");
        return 1;
    }
    return 0;
}
