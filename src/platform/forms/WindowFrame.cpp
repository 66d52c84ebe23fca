#include "platform/forms/WindowFrame.h"

#include "platform/forms/X11Display.h"

#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

namespace quillbeck::platform {

namespace {

constexpr std::chrono::milliseconds kPollInterval{5};
// _NET_SUPPORTED lists a few dozen atoms; this is far more than any window manager lists.
constexpr std::uint32_t kMostSupportedAtoms = 4096;

// A window manager that follows the desktop conventions names a window of its own on the root
// window and again on that window; a name left behind by one that has ended names no window.
bool conventionsFollowed(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t check = atomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> named = property32(connection, root, check, XCB_ATOM_WINDOW, 1);
    if (named.size() != 1) {
        return false;
    }
    const std::vector<std::uint32_t> own = property32(connection, named[0], check, XCB_ATOM_WINDOW, 1);
    return own.size() == 1 && own[0] == named[0];
}

bool supportedByWindowManager(xcb_connection_t* connection, xcb_window_t root, std::string_view feature) {
    const xcb_atom_t wanted = atomNamed(connection, feature);
    const std::vector<std::uint32_t> supported = property32(
        connection, root, atomNamed(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, kMostSupportedAtoms);
    return wanted != XCB_ATOM_NONE && std::ranges::find(supported, wanted) != supported.end();
}

std::optional<QMargins> frameExtentsOf(xcb_connection_t* connection, xcb_window_t window) {
    const std::vector<std::uint32_t> extents =
        property32(connection, window, atomNamed(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    if (extents.size() != 4) {
        return std::nullopt;
    }
    // Told as left, right, top, bottom.
    const auto side = [&](std::size_t index) {
        return static_cast<int>(std::min<std::uint32_t>(extents[index], 0xFFFF));
    };
    return QMargins(side(0), side(2), side(1), side(3));
}

void sendFrameExtentsRequest(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atomNamed(connection, "_NET_REQUEST_FRAME_EXTENTS");
    static_assert(sizeof(request) == 32, "X11 events are sent as 32 bytes");
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
}

}  // namespace

QMarginsF logicalFrame(const QMargins& deviceFrame, qreal ratio) {
    return ratio > 0 ? QMarginsF(deviceFrame) / ratio : QMarginsF(deviceFrame);
}

QSize clientSizeWithin(const QSize& outer, const QMarginsF& frame) {
    const auto nearestTieDown = [](qreal length) { return static_cast<int>(std::ceil(length - 0.5)); };
    return {std::max(0, nearestTieDown(outer.width() - frame.left() - frame.right())),
            std::max(0, nearestTieDown(outer.height() - frame.top() - frame.bottom()))};
}

bool windowManagerRunning() {
    xcb_connection_t* connection = x11Connection();
    return connection != nullptr && conventionsFollowed(connection, rootWindow(connection));
}

std::optional<QMargins> toldFrameExtents(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        return std::nullopt;
    }
    return frameExtentsOf(connection, static_cast<xcb_window_t>(window.winId()));
}

std::optional<QMargins> requestFrameExtents(const QWindow& window, std::chrono::milliseconds timeout) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t root = rootWindow(connection);
    if (!conventionsFollowed(connection, root) ||
        !supportedByWindowManager(connection, root, "_NET_REQUEST_FRAME_EXTENTS")) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    sendFrameExtentsRequest(connection, root, id);
    // The answer is a property the window manager sets on the window; each look is a round
    // trip to the display, so a window manager that answers at once costs one or two.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::optional<QMargins> extents = frameExtentsOf(connection, id)) {
            return extents;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace quillbeck::platform
