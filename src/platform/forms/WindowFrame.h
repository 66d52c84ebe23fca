#pragma once

#include <QMargins>
#include <QSize>
#include <chrono>
#include <optional>

class QWindow;

// The frame a window manager puts around a top-level window (caption bar and border), as the
// window manager tells it on X11 (_NET_FRAME_EXTENTS), in the display's device pixels. A
// window's definition gives its outer bounds, frame included, in logical pixels; its client
// area is what is left inside that frame.
namespace quillbeck::platform {

// The frame as the window manager tells it, in the display's device pixels, in the window's
// logical pixels at `ratio` device pixels to one logical pixel (2 on a 2x screen).
QMarginsF logicalFrame(const QMargins& deviceFrame, qreal ratio);

// The client area's size that gives a window of `outer` size once `frame` is put around it, in
// whole logical pixels: the nearest, a tie going to the smaller so that the window does not
// outgrow its outer bounds (at a ratio of 2 a frame 37 device pixels high leaves 456.5).
QSize clientSizeWithin(const QSize& outer, const QMarginsF& frame);

// Whether a window manager that frames windows is running: false without one, and on every
// platform other than X11 (the offscreen platform of the tests among them).
bool windowManagerRunning();

// The frame the window manager has told for `window`, once it has; none before that.
std::optional<QMargins> toldFrameExtents(const QWindow& window);

// Asks the window manager for the frame it will put around `window` before it is shown, so
// that the window can be given its size before it is first drawn, and waits at most
// `timeout` for the answer. None when the window manager does not answer such requests.
std::optional<QMargins> requestFrameExtents(const QWindow& window, std::chrono::milliseconds timeout);

}  // namespace quillbeck::platform
