/*
 * Copies a rectangle of the root window into a Picture of 0x00RRGGBB pixels. The constructor opens
 * its own display connection and tries to build one shared-memory XImage the size of the area,
 * attached on both the client and the server side. When that fails it falls back to a plain
 * XGetImage, which only shows that a grab can work. Grab either refills the shared image in place
 * or swaps the plain image for a fresh one, then converts it row by row. The destructor undoes the
 * attachment before it frees the image and closes the connection.
 */
#include "tests/e2e/FrameGrabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

// Kept here so that the header needs no X headers; it exists only while the shared-memory image is
// in use.
struct FrameGrabber::Shared {
  XShmSegmentInfo segment{};
};

namespace {

// image_ is held as void* in the header; this turns it back into the XImage it points to.
XImage* Image(void* image) { return static_cast<XImage*>(image); }

// A shared-memory image of width x height attached to the server, or null.
XImage* SharedImage(Display* display, int width, int height, XShmSegmentInfo& segment) {
  if (!XShmQueryExtension(display)) return nullptr;
  const int screen = DefaultScreen(display);
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                  ZPixmap, nullptr, &segment, width, height);
  if (!image) return nullptr;
  // One segment holds every row with its padding: with bytes_per_line 3200 and height 600 it takes
  // 1,920,000 bytes. Mode 0600 lets only this user attach it.
  segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  // The image's data points at the attached memory, so what the server writes lands in
  // image->data.
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  // shmat reports failure as (char*)-1, and XShmAttach is tried only when the client side did
  // attach.
  const bool attached = segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment);
  // The server has handled the attach before the segment is marked for removal on the next line.
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // freed once both sides have let go
  if (!attached) {
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    // The data is shared memory that XDestroyImage must not free, so the pointer is cleared first.
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

}  // namespace

FrameGrabber::FrameGrabber(const std::string& display, Area area) : area_(area) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  display_ = d;
  shared_ = new Shared;
  // The right and bottom edges lie outside the area, so the width is right - left and the height
  // is bottom - top.
  image_ = SharedImage(d, area.right - area.left, area.bottom - area.top, shared_->segment);
  if (image_) return;
  delete shared_;
  shared_ = nullptr;
  // Without the extension every grab makes an image of its own; one is taken here to see it works.
  image_ = XGetImage(d, DefaultRootWindow(d), area.left, area.top, unsigned(area.right - area.left),
                     unsigned(area.bottom - area.top), AllPlanes, ZPixmap);
}

FrameGrabber::~FrameGrabber() {
  Display* d = static_cast<Display*>(display_);
  if (image_ && shared_) {
    // The server detaches before the client does. The data pointer is then cleared so that
    // XDestroyImage frees only the image structure.
    XShmDetach(d, &shared_->segment);
    XSync(d, False);
    shmdt(shared_->segment.shmaddr);
    Image(image_)->data = nullptr;
  }
  if (image_) XDestroyImage(Image(image_));
  delete shared_;
  if (d) XCloseDisplay(d);
}

bool FrameGrabber::Grab(Picture& picture) {
  if (!image_) return false;
  Display* d = static_cast<Display*>(display_);
  if (shared_) {
    if (!XShmGetImage(d, DefaultRootWindow(d), Image(image_), area_.left, area_.top, AllPlanes)) return false;
  } else {
    // If the fresh XGetImage fails, image_ stays null: Ready turns false and every later Grab
    // returns false.
    XDestroyImage(Image(image_));
    image_ = XGetImage(d, DefaultRootWindow(d), area_.left, area_.top, unsigned(area_.right - area_.left),
                       unsigned(area_.bottom - area_.top), AllPlanes, ZPixmap);
    if (!image_) return false;
  }
  XImage* image = Image(image_);
  picture.width = image->width;
  picture.height = image->height;
  picture.pixels.resize(size_t(image->width) * size_t(image->height));
  // On a little-endian host, a 32-bit LSBFirst pixel with these masks already sits in memory as
  // the uint32_t the picture holds, so whole rows can be copied. Any other layout is read pixel by
  // pixel through XGetPixel.
  const bool rowsAsTheyAre = std::endian::native == std::endian::little && image->bits_per_pixel == 32 &&
                             image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                             image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  for (int y = 0; y < image->height; ++y) {
    uint32_t* row = picture.pixels.data() + size_t(y) * size_t(image->width);
    // The copy goes row by row because bytes_per_line can exceed width*4 where rows are padded.
    if (rowsAsTheyAre)
      std::memcpy(row, image->data + size_t(y) * size_t(image->bytes_per_line), size_t(image->width) * 4);
    else
      for (int x = 0; x < image->width; ++x) row[x] = uint32_t(XGetPixel(image, x, y));
    // The top byte is cleared on both paths: 0xFF336699 becomes 0x00336699.
    for (int x = 0; x < image->width; ++x) row[x] &= 0xFFFFFFu;
  }
  return true;
}
