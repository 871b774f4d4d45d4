#include "foundation/linux/VISX11WindowSource.h"

#include "foundation/linux/VISX11Connection.h"
#include "foundation/linux/VISX11WindowTracker.h"

VISX11WindowSource::VISX11WindowSource() = default;
VISX11WindowSource::~VISX11WindowSource() = default;

std::shared_ptr<VISX11WindowTracker> VISX11WindowSource::tracker() {
  std::shared_ptr<VISX11Connection> connection = VISX11Connection::shared();
  std::lock_guard lock(mutex_);
  if (!connection) {
    tracker_.reset();
    connection_.reset();
    return nullptr;
  }
  if (connection != connection_ || !tracker_ || !tracker_->running()) {
    tracker_.reset();
    connection_ = connection;
    tracker_ = std::make_shared<VISX11WindowTracker>(connection);
  }
  return tracker_;
}

std::vector<VISWindowInfo> VISX11WindowSource::windows(bool onScreenOnly,
                                                       const std::vector<VISWindowInfo>&) {
  std::shared_ptr<VISX11WindowTracker> tracker = this->tracker();
  return tracker ? tracker->windows(onScreenOnly) : std::vector<VISWindowInfo>{};
}

bool VISX11WindowSource::available() {
  return VISX11Connection::shared() != nullptr;
}

bool VISX11WindowSource::readOnePixel() {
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
