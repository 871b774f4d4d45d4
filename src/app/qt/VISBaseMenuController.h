#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QWidget;
class VISApplicationWrappers;
class VISLocalizationManagers;
class VISOrviaLocalization;

// What both menus offer: the about box and quitting.
class VISBaseMenuController : public QObject {
  Q_OBJECT

 public:
  VISBaseMenuController(std::shared_ptr<VISApplicationWrappers> application,
                        std::shared_ptr<VISLocalizationManagers> localizer,
                        QObject* parent = nullptr);

  // The application object's handleQuitEvent.
  void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
  // The window the about box is centred on and that is brought forward (may be null).
  void setAboutParent(QWidget* parent) { aboutParent_ = parent; }

  // The about box's texts: the application name, the version phrase and the short version.
  static QString aboutTitle(const VISOrviaLocalization& localization);
  static QString aboutText(const VISOrviaLocalization& localization, const std::string& version);

 public Q_SLOTS:
  void showAboutWindow();
  void quitApplication();

 protected:
  std::shared_ptr<VISOrviaLocalization> localization() const;

  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISLocalizationManagers> localizer_;

 private:
  std::function<void()> quitHandler_;
  QWidget* aboutParent_ = nullptr;
};
