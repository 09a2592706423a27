// Requests to the X server on a given connection (XRequests.h).
#include "platform/vcl/XRequests.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace vcl::x11 {

// Interns with only_if_exists at 0, so the server creates the atom when it is missing; a failed
// reply gives XCB_ATOM_NONE, which PutState takes as nothing to change.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Reads up to 1024 four-byte units of an ATOM property; an absent property, another type or
// format, or no reply leaves the list empty.
std::vector<xcb_atom_t> AtomsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  std::vector<xcb_atom_t> atoms;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  if (!reply) return atoms;
  if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes here (value_len times format/8), so 12 bytes give three atoms.
    atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
  }
  std::free(reply);
  return atoms;
}

// Every id this client allocates keeps the base's bits outside the mask, so (id & ~mask) == base
// tells the client's own windows.
WindowIds WindowIdsOf(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  return {setup->resource_id_base, setup->resource_id_mask};
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
  // Only the first screen's root.
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

namespace {

// One of the display's root windows, as the connection's setup names them (nothing is asked).
bool IsRoot(xcb_connection_t* connection, xcb_window_t window) {
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
       xcb_screen_next(&screens))
    if (screens.data->root == window) return true;
  return false;
}

}  // namespace

std::optional<xcb_window_t> FocusedWindow(xcb_connection_t* connection) {
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (!reply) return std::nullopt;
  const xcb_window_t focus = reply->focus;
  std::free(reply);
  // PointerRoot and any root both come back as XCB_NONE, so callers meet one value for no window;
  // nullopt stands only for a failed request.
  if (focus == XCB_INPUT_FOCUS_POINTER_ROOT || IsRoot(connection, focus)) return xcb_window_t{XCB_NONE};
  return focus;
}

namespace {

bool Contains(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// A walk up the window tree, from the focus or from one of the windows.
struct Climb {
  xcb_window_t at;
  bool fromFocus;
};

}  // namespace

// True when the focus is one of the windows, lies inside one, or holds one; each chain climbs one
// level per round trip, all its query_tree requests sent before any reply is read, and cost counts
// both.
bool FocusIsWithin(xcb_connection_t* connection, xcb_window_t focus, const std::vector<xcb_window_t>& windows,
                   RequestCost& cost) {
  if (Contains(windows, focus)) return true;
  // The focus lies inside one of the windows or one of them lies inside the focus.
  std::vector<Climb> climbs{{focus, true}};
  for (xcb_window_t window : windows) climbs.push_back({window, false});
  constexpr int kDeepest = 64;  // a bound against a tree that changes under the climb
  // A focus F whose parent is window W ends on the first level: the climb from F finds W in the
  // list.
  for (int level = 0; !climbs.empty() && level < kDeepest; ++level) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (const Climb& climb : climbs) cookies.push_back(xcb_query_tree(connection, climb.at));
    ++cost.roundTrips;
    cost.requests += static_cast<int>(climbs.size());
    bool related = false;
    std::vector<Climb> next;
    for (size_t i = 0; i < climbs.size(); ++i) {
      xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, cookies[i], nullptr);
      if (!reply) continue;  // the window has gone
      const xcb_window_t parent = reply->parent, root = reply->root;
      std::free(reply);
      // A parent that is the root means the chain reached a top-level window and stops there.
      if (parent == root) continue;
      // A climb from the focus looks for a parent in the list; a climb from a window looks for the
      // focus itself as parent.
      related = related || (climbs[i].fromFocus ? Contains(windows, parent) : parent == focus);
      next.push_back({parent, climbs[i].fromFocus});
    }
    if (related) return true;
    climbs = std::move(next);
  }
  return false;
}

namespace {

// Held for the life of each StateLock, so the read and rewrite of a state property in PutState are
// not interleaved by another writer.
std::mutex stateWrites;  // StateLock

}  // namespace

StateLock::StateLock() : held_(stateWrites) {}

void RoundTrip(xcb_connection_t* connection) {
  // Waiting for this reply means the server has handled every request sent before it.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void PutState(const StateLock&, xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
              xcb_atom_t named, bool on) {
  if (state == XCB_ATOM_NONE || named == XCB_ATOM_NONE) return;
  std::vector<xcb_atom_t> atoms = AtomsOf(connection, window, state);
  const bool held = std::find(atoms.begin(), atoms.end(), named) != atoms.end();
  // Already in the wanted state: nothing is written.
  if (held == on) return;
  atoms.erase(std::remove(atoms.begin(), atoms.end(), named), atoms.end());
  if (on) atoms.push_back(named);
  // Dropping the last atom deletes the property rather than leaving it empty.
  if (atoms.empty())
    xcb_delete_property(connection, window, state);
  else
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  RoundTrip(connection);
}

void AskStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, xcb_atom_t first,
               xcb_atom_t second) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = state;
  message.data.data32[0] = 1;  // _NET_WM_STATE_ADD
  message.data.data32[1] = first;
  message.data.data32[2] = second;
  message.data.data32[3] = 1;  // asked by an application
  // Sent to the root with SubstructureRedirect and SubstructureNotify so that the window manager
  // receives it.
  xcb_send_event(connection, 0, RootWindow(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  // Only flushed: the request is sent, but the function does not wait for the server to handle it.
  xcb_flush(connection);
}

}  // namespace vcl::x11
