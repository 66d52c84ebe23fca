#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

// Talking to the X11 display that Qt already has open: its connection, atoms and window
// properties. Every reply is freed by the caller, so each is held in a ReplyPtr.
namespace quillbeck::platform {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Qt's connection to the X11 display; none on other platforms (the tests' offscreen one).
xcb_connection_t* x11Connection();

xcb_window_t rootWindow(xcb_connection_t* connection);

// XCB_ATOM_NONE when the display cannot make the atom.
xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name);

// The 32-bit items of a window's property of that type; empty when it has none.
std::vector<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t mostItems);

// The bytes of a window's 8-bit property of that type (a name, say); empty when it has none.
std::string property8(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                      std::uint32_t mostBytes);

}  // namespace quillbeck::platform
