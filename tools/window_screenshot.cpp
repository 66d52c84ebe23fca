// Saves a picture of a top-level window on the X11 display, found by its title, once the window
// is shown and its drawing has settled:
//
//   window_screenshot TITLE OUTPUT.png [SECONDS]
//
// It waits at most SECONDS (60 by default) for the window. scripts/run uses it under Xvfb, so
// that running the program without a display needs no screenshot tool from the system.
#include "platform/forms/X11Display.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace quillbeck::platform;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLookInterval{20};
// The picture is taken once this many looks in a row, kLookInterval apart, saw the same one.
constexpr int kSettledLooks = 5;
constexpr int kDefaultSeconds = 60;
// A title longer than this is no title this tool is asked for.
constexpr std::uint32_t kLongestTitle = 4096;

bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Depth first from `parent`, so that a window inside a window manager's frame is found too.
std::optional<xcb_window_t> shownWindowTitled(xcb_connection_t* connection, xcb_window_t parent,
                                              std::string_view title, xcb_atom_t nameAtom, xcb_atom_t utf8) {
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const std::span<const xcb_window_t> children(
        xcb_query_tree_children(tree.get()),
        static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
    for (const xcb_window_t child : children) {
        if (!viewable(connection, child)) {
            continue;
        }
        if (property8(connection, child, nameAtom, utf8, kLongestTitle) == title) {
            return child;
        }
        if (const auto inner = shownWindowTitled(connection, child, title, nameAtom, utf8)) {
            return inner;
        }
    }
    return std::nullopt;
}

std::optional<xcb_window_t> waitForWindow(std::string_view title, Clock::time_point deadline) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t nameAtom = atomNamed(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomNamed(connection, "UTF8_STRING");
    do {
        if (const auto window =
                shownWindowTitled(connection, rootWindow(connection), title, nameAtom, utf8)) {
            return window;
        }
        std::this_thread::sleep_for(kLookInterval);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// The window's picture once it has stayed the same for kSettledLooks looks, or the last one
// taken by the deadline.
QImage settledPicture(xcb_window_t window, Clock::time_point deadline) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage last;
    int sameLooks = 0;
    while (sameLooks < kSettledLooks && Clock::now() < deadline) {
        std::this_thread::sleep_for(kLookInterval);
        QImage picture = screen->grabWindow(window).toImage();
        sameLooks = picture == last ? sameLooks + 1 : 0;
        last = std::move(picture);
    }
    return last;
}

int secondsArgument(std::string_view text) {
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc{} && end == text.data() + text.size() && seconds > 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    const int seconds = arguments.size() == 4 ? secondsArgument(arguments[3]) : kDefaultSeconds;
    if ((arguments.size() != 3 && arguments.size() != 4) || seconds < 0) {
        (void)std::fputs("usage: window_screenshot TITLE OUTPUT.png [SECONDS]\n", stderr);
        return 2;
    }
    const std::string title = arguments[1];
    const QString output = QString::fromLocal8Bit(arguments[2]);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);

    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    const std::optional<xcb_window_t> window = waitForWindow(title, deadline);
    if (!window) {
        (void)std::fprintf(stderr, "window_screenshot: no window titled \"%s\" was shown\n", title.c_str());
        return 1;
    }
    const QImage picture = settledPicture(*window, deadline);
    if (picture.isNull() || !picture.save(output, "PNG")) {
        (void)std::fprintf(stderr, "window_screenshot: could not save the picture to %s\n", arguments[2]);
        return 1;
    }
    return 0;
}
