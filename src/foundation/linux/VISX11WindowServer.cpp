#include "foundation/linux/VISX11WindowServer.h"

#include <cstdlib>

#include "foundation/linux/VISX11Connection.h"
#include "foundation/linux/VISX11WindowList.h"

std::shared_ptr<VISWindowServers> VISWindowServers::sharedInstance() {
  static const std::shared_ptr<VISWindowServers> instance = std::make_shared<VISX11WindowServer>();
  return instance;
}

std::vector<VISWindowInfo> VISX11WindowServer::windows(bool onScreenOnly) {
  std::shared_ptr<VISX11Connection> connection = VISX11Connection::shared();
  if (!connection) return {};
  return VISX11WindowList::windows(*connection, onScreenOnly);
}

bool VISX11WindowServer::acceptsClient() {
  return VISX11Connection::shared() != nullptr;
}

std::string VISX11WindowServer::sessionDescription() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return "Linux desktop session with X11 window titles";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return "Linux desktop session on Wayland without X11";
  return "Linux session without a display";
}

bool VISX11WindowServer::readOnePixel() {
  std::shared_ptr<VISX11Connection> connection = VISX11Connection::shared();
  if (!connection || connection->root() == XCB_WINDOW_NONE) return false;
  xcb_get_image_cookie_t cookie = xcb_get_image(connection->get(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                connection->root(), 0, 0, 1, 1, ~0u);
  xcb_generic_error_t* error = nullptr;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(connection->get(), cookie, &error);
  free(error);
  const bool read = reply != nullptr;
  free(reply);
  return read;
}
