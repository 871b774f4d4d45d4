#pragma once

#include <string>
#include <vector>

#include "jobs/VISDocumentStatusBoard.h"

// The texts the tray, the main window, the quit question and the "Finish editing" notification
// show of connections and documents: plain English, all in this one place.
class VISDocumentStatusTexts {
 public:
  static std::string status(VISDocumentStatus status);
  // "Report.txt (editing)"
  static std::string name(const VISDocumentStatusBoard::Document& document);
  // "Report.txt (editing): changed"
  static std::string document(const VISDocumentStatusBoard::Document& document);
  // "http://server/orvia, user 3, logged in since 14:02"; since: the time as the user's locale
  // writes it.
  static std::string connection(const VISDocumentStatusBoard::Connection& connection,
                                const std::string& since);
  // One line for the tray's tool tip.
  static std::string summary(const std::vector<VISDocumentStatusBoard::Document>& documents,
                             std::size_t connections);

  static std::string connectionsTitle() { return "Connections"; }
  static std::string documentsTitle() { return "Documents"; }
  static std::string notConnected() { return "Not connected"; }
  static std::string noDocuments() { return "No documents open"; }
  static std::string finishEditing() { return "Finish editing"; }
  static std::string showInFolder() { return "Show in folder"; }

  // The question before quitting with documents open for editing (their names).
  static std::string quitTitle() { return "Quit while editing?"; }
  static std::string quitQuestion(const std::vector<std::string>& editing);
  static std::string quitButton() { return "Quit"; }
  static std::string keepRunningButton() { return "Keep running"; }

  // The notification of a document that only the user can say is finished.
  static std::string finishPrompt(const std::string& name);
};
