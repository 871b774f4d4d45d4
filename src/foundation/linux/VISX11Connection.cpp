#include "foundation/linux/VISX11Connection.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<VISX11Connection>& sharedConnection() {
  static std::shared_ptr<VISX11Connection> connection;
  return connection;
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  return it.rem ? it.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

}  // namespace

std::shared_ptr<VISX11Connection> VISX11Connection::shared() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  std::lock_guard lock(sharedMutex());
  std::shared_ptr<VISX11Connection>& connection = sharedConnection();
  // Reading the queued events is also what notices a connection the server has closed.
  if (connection && connection->displayName_ == display) connection->discardEvents();
  if (!connection || !connection->usableFor(display)) connection = open(display);
  return connection;
}

std::shared_ptr<VISX11Connection> VISX11Connection::open(const std::string& displayName) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(displayName.c_str(), &screenNumber);
  if (!connection) return nullptr;
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::shared_ptr<VISX11Connection>(
      new VISX11Connection(connection, displayName, screenNumber));
}

VISX11Connection::VISX11Connection(xcb_connection_t* connection, std::string displayName,
                                   int screenNumber)
    : connection_(connection), displayName_(std::move(displayName)), screenNumber_(screenNumber) {
  root_ = rootWindow(connection_, screenNumber_);
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
  // The replies call frees the cookies, and on failure also what init allocated.
  ewmhReady_ = cookies && xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr);
}

VISX11Connection::~VISX11Connection() {
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  xcb_disconnect(connection_);
}

bool VISX11Connection::usableFor(const std::string& displayName) const {
  return displayName_ == displayName && !xcb_connection_has_error(connection_);
}

// Without a reader no events are selected, yet a server may send some to every client (keyboard
// mapping changes); a connection kept for the life of the process must not collect them. A reader
// reads the connection itself, which also notices a connection the server has closed.
void VISX11Connection::discardEvents() const {
  std::lock_guard lock(eventsMutex_);
  if (eventsTaken_) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
}

void VISX11Connection::takeEvents() {
  std::lock_guard lock(eventsMutex_);
  eventsTaken_ = true;
}

void VISX11Connection::releaseEvents() {
  std::lock_guard lock(eventsMutex_);
  eventsTaken_ = false;
}
