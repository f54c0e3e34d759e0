"""The X server of $DISPLAY as the Wine tests look at it: Wine shows each
top-level window of a Windows program as an X window with its title, so
what a user sees is read here, from the server, through libX11 (ctypes; no
package beyond the X libraries Wine and Xvfb bring)."""
import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    # The fields up to the colour masks; the rest is not read.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
_x11.XGetImage.restype = ctypes.POINTER(XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]


class XScreen:
    def __init__(self):
        self.display = _x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        self.root = _x11.XDefaultRootWindow(self.display)

    def close(self):
        _x11.XCloseDisplay(self.display)

    def find_window(self, title):
        """(x, y, width, height) of a viewable top-level window with this title, or None."""
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        try:
            for i in range(count.value):
                attributes = XWindowAttributes()
                if not _x11.XGetWindowAttributes(self.display, children[i], ctypes.byref(attributes)):
                    continue
                if attributes.map_state != IS_VIEWABLE:
                    continue
                name = ctypes.c_char_p()
                if _x11.XFetchName(self.display, children[i], ctypes.byref(name)) and name.value is not None:
                    if name.value.decode("latin-1") == title:
                        found = (attributes.x, attributes.y, attributes.width, attributes.height)
                    _x11.XFree(name)
                if found:
                    break
        finally:
            if children:
                _x11.XFree(children)
        return found

    def capture(self, x, y, width, height):
        """The pixels shown there now, as rows of (r, g, b); None when they cannot be read."""
        image = _x11.XGetImage(self.display, self.root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        shot = image.contents
        if shot.bits_per_pixel != 32:
            raise RuntimeError("a %d-bit screen; the tests run on a 24-bit one" % shot.bits_per_pixel)
        data = ctypes.string_at(shot.data, shot.bytes_per_line * shot.height)
        rows = []
        for row in range(shot.height):
            start = row * shot.bytes_per_line
            rows.append([(data[start + 4 * col + 2], data[start + 4 * col + 1], data[start + 4 * col])
                         for col in range(shot.width)])
        _x11.XFree(shot.data)
        _x11.XFree(image)
        return rows


def install_blue(pixel):
    """The blue of the set-up page's install button."""
    r, g, b = pixel
    return b > 200 and r < 120 and g < 200


def install_button_shown(rows, column=440):
    """The set-up page is drawn: its install button (352 x 56) in the window's middle column."""
    if not rows or len(rows[0]) <= column:
        return False
    longest = run = 0
    for row in rows:
        run = run + 1 if install_blue(row[column]) else 0
        longest = max(longest, run)
    return longest >= 40
