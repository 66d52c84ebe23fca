/*
 * Reads window properties and atoms over the X11 connection Qt already holds. The property readers
 * share one path: propertyReply fetches, propertyValue checks the type and item size, and the
 * caller copies the items out before the reply is freed. A failed request and a missing property
 * both end as an empty result.
 */
#include "platform/forms/X11Display.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <span>

namespace quillbeck::platform {

namespace {

// The reply's value, when the property exists with that type and item size.
template <typename Item>
std::span<const Item> propertyValue(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
    // A missing property is answered with type none and format 0, and one of another type with its
    // real type, so both fail here. The format is in bits: 32 for std::uint32_t, 8 for char.
    if (reply == nullptr || reply->type != type || reply->format != sizeof(Item) * 8) {
        return {};
    }
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / sizeof(Item);
    return {static_cast<const Item*>(xcb_get_property_value(reply)), count};
}

ReplyPtr<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection, xcb_window_t window,
                                                 xcb_atom_t property, xcb_atom_t type,
                                                 std::uint32_t mostItems) {
    // Offset and length count 32-bit units, whatever the item size. With a null error pointer a
    // failure, such as a window that has gone, shows only as a null reply.
    return ReplyPtr<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, mostItems), nullptr));
}

}  // namespace

xcb_connection_t* x11Connection() {
    const auto* x11 =
        qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name) {
    // The 0 makes the display create an atom it does not know yet. The length is sent along, so
    // the name needs no terminating zero.
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t mostItems) {
    const auto reply = propertyReply(connection, window, property, type, mostItems);
    const auto items = propertyValue<std::uint32_t>(reply.get(), type);
    // The span points into the reply, which is freed on return, so the items are copied.
    return {items.begin(), items.end()};
}

std::string property8(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                      std::uint32_t mostBytes) {
    // The length is asked for in 32-bit units.
    const auto reply = propertyReply(connection, window, property, type, (mostBytes + 3) / 4);
    const auto bytes = propertyValue<char>(reply.get(), type);
    return {bytes.begin(), bytes.end()};
}

}  // namespace quillbeck::platform
