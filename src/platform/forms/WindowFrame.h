#pragma once

#include <QMargins>
#include <QRect>
#include <chrono>
#include <optional>

class QWindow;

// The frame a window manager puts around a top-level window (caption bar and border), as the
// window manager tells it on X11 (_NET_FRAME_EXTENTS). A window's definition gives its outer
// bounds, frame included; its client area is what is left inside that frame.
namespace quillbeck::platform {

// The client area that gives `outer` once `frame` is put around it.
QRect clientBoundsWithin(const QRect& outer, const QMargins& frame);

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
