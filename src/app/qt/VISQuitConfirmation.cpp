/*
 * Asks in a modal box whether to quit and blocks in exec() until it is answered; an empty list of
 * names skips the box and agrees at once.
 */
#include "app/qt/VISQuitConfirmation.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/VISDocumentStatusTexts.h"

bool VISQuitConfirmation::confirm(QWidget* parent, const std::vector<std::string>& editing) {
  if (editing.empty()) return true;
  QMessageBox box(parent);
  box.setObjectName("quitConfirmation");
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(QString::fromStdString(VISDocumentStatusTexts::quitTitle()));
  box.setTextFormat(Qt::PlainText);  // document names are the server's, never markup
  box.setText(QString::fromStdString(VISDocumentStatusTexts::quitQuestion(editing)));
  QPushButton* quit = box.addButton(QString::fromStdString(VISDocumentStatusTexts::quitButton()),
                                    QMessageBox::AcceptRole);
  QPushButton* stay = box.addButton(
      QString::fromStdString(VISDocumentStatusTexts::keepRunningButton()), QMessageBox::RejectRole);
  // Enter and Escape both land on staying, as does closing the window, so the result is true only
  // when the quit button itself was chosen.
  box.setDefaultButton(stay);
  box.setEscapeButton(stay);
  box.exec();
  return box.clickedButton() == quit;
}
