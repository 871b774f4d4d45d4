/*
 * Backs a menu's about box and quit command: the box's texts come from the last localization, and
 * quitting is passed to a handler set from outside. Without a localization no box is shown, and
 * without a handler quitting does nothing.
 */
#include "app/qt/VISBaseMenuController.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISOrviaLocalization.h"

VISBaseMenuController::VISBaseMenuController(std::shared_ptr<VISApplicationWrappers> application,
                                             std::shared_ptr<VISLocalizationManagers> localizer,
                                             QObject* parent)
    : QObject(parent), application_(std::move(application)), localizer_(std::move(localizer)) {}

QString VISBaseMenuController::aboutTitle(const VISOrviaLocalization& localization) {
  return QString::fromStdString(localization.aboutODA());
}

QString VISBaseMenuController::aboutText(const VISOrviaLocalization& localization,
                                         const std::string& version) {
  // Escaping keeps a phrase such as "A & B" from being read as markup. The three-argument arg()
  // fills the places in one pass, so a "%2" inside a phrase stays as it is.
  return QString("<h3>%1</h3><p>%2 %3</p>")
      .arg(QString::fromStdString(localization.mainTitle()).toHtmlEscaped(),
           QString::fromStdString(localization.version()).toHtmlEscaped(),
           QString::fromStdString(version).toHtmlEscaped());
}

void VISBaseMenuController::showAboutWindow() {
  auto phrases = localization();
  if (!phrases) return;
  // A hidden parent is not brought up; the box opens all the same.
  if (aboutParent_ && aboutParent_->isVisible()) {
    aboutParent_->raise();
    aboutParent_->activateWindow();
  }
  std::string version = application_ ? application_->appVersion() : std::string();
  QMessageBox::about(aboutParent_, aboutTitle(*phrases), aboutText(*phrases, version));
}

void VISBaseMenuController::quitApplication() {
  if (quitHandler_) quitHandler_();
}

std::shared_ptr<VISOrviaLocalization> VISBaseMenuController::localization() const {
  return localizer_ ? localizer_->lastLocalization() : nullptr;
}
