/* Acts on the X window with the given title as a window manager would.
 *   tavro-x-window close TITLE   asks it to close (WM_DELETE_WINDOW)
 *   tavro-x-window unmap TITLE   hides it
 *   tavro-x-window state TITLE   prints "viewable" or "hidden"
 * Waits up to ten seconds for the window to exist. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Windows of a program that is just ending can vanish while the tree is walked;
 * such errors only mean "not this one". */
static int ignore_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static Window find(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *children = NULL;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s close|unmap|state TITLE\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSetErrorHandler(ignore_error);
  Window w = 0;
  for (int i = 0; i < 100 && !w; ++i) {
    w = find(d, DefaultRootWindow(d), argv[2]);
    if (!w) usleep(100000);
  }
  if (!w) {
    fprintf(stderr, "no window titled %s\n", argv[2]);
    return 1;
  }
  if (strcmp(argv[1], "close") == 0) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  } else if (strcmp(argv[1], "unmap") == 0) {
    XUnmapWindow(d, w);
  } else if (strcmp(argv[1], "state") == 0) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    puts(a.map_state == IsViewable ? "viewable" : "hidden");
  } else {
    fprintf(stderr, "unknown action %s\n", argv[1]);
    return 2;
  }
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
