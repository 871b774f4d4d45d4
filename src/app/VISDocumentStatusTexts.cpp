/*
 * Builds the user-facing sentences about documents and connections from status board data, without
 * keeping any state. The small texts feed the larger ones: a document's line joins its name and
 * its status, and the summary counts documents by kind before it puts the pieces together. A kept
 * document counts as a failed upload, whatever its access type, and no longer as an edit.
 */
#include "app/VISDocumentStatusTexts.h"

#include "server/VISDocumentRequest.h"

using Document = VISDocumentStatusBoard::Document;

namespace {

std::string count(std::size_t n, const std::string& one, const std::string& many) {
  // Only exactly 1 takes the singular: 0 gives "0 servers", 1 gives "1 server".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An edit whose upload failed is left out here, so that the summary lists it once, under the
// failed uploads.
bool isEdit(const Document& document) {
  return document.accessType == VISDocumentEditAccess && document.status != VISDocumentStatus::Kept;
}

}  // namespace

std::string VISDocumentStatusTexts::status(VISDocumentStatus status) {
  switch (status) {
    case VISDocumentStatus::WaitingForWindow:
      return "waiting for its window";
    case VISDocumentStatus::Open:
      return "open";
    case VISDocumentStatus::Changed:
      return "changed";
    case VISDocumentStatus::Uploading:
      return "uploading";
    case VISDocumentStatus::Kept:
      return "kept after a failed upload";
  }
  // Reached only by a value without a case above; a status added to the enum shows as empty text
  // until it gets its own case.
  return "";
}

std::string VISDocumentStatusTexts::name(const Document& document) {
  return document.name +
         (document.accessType == VISDocumentEditAccess ? " (editing)" : " (viewing)");
}

std::string VISDocumentStatusTexts::document(const Document& document) {
  return name(document) + ": " + status(document.status);
}

std::string VISDocumentStatusTexts::connection(const VISDocumentStatusBoard::Connection& connection,
                                               const std::string& since) {
  return connection.server + ", user " + std::to_string(connection.userId) + ", logged in since " +
         since;
}

std::string VISDocumentStatusTexts::summary(const std::vector<Document>& documents,
                                            std::size_t connections) {
  // Changed is a subset of editing, while editing, viewing and kept exclude each other and add up
  // to the number of documents.
  std::size_t editing = 0, changed = 0, viewing = 0, kept = 0;
  for (const Document& document : documents) {
    if (isEdit(document)) {
      ++editing;
      if (document.status == VISDocumentStatus::Changed) ++changed;
    } else if (document.status == VISDocumentStatus::Kept) {
      ++kept;
    } else {
      ++viewing;
    }
  }
  // With one server, two edits of which one is changed, one view and one kept document, the result
  // is "Connected to 1 server; 2 documents open for editing (1 changed), 1 for viewing, 1 upload
  // failed, kept in the agent's folder".
  std::string text =
      connections == 0 ? notConnected() : "Connected to " + count(connections, "server", "servers");
  std::vector<std::string> parts;
  if (editing) {
    std::string part = count(editing, "document", "documents") + " open for editing";
    if (changed) part += " (" + std::to_string(changed) + " changed)";
    parts.push_back(part);
  }
  if (viewing) parts.push_back(std::to_string(viewing) + " for viewing");
  if (kept)
    parts.push_back(count(kept, "upload", "uploads") + " failed, kept in the agent's folder");
  if (parts.empty()) return text + "; no documents open";
  text += "; ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text;
}

std::string VISDocumentStatusTexts::quitQuestion(const std::vector<std::string>& editing) {
  std::string names;
  for (std::size_t i = 0; i < editing.size(); ++i) {
    // The std::string around the quote is needed because two character pointers cannot be added
    // with +.
    names += (i ? ", " : "") + std::string("'") + editing[i] + "'";
  }
  std::string subject =
      editing.size() == 1 ? "1 document is" : std::to_string(editing.size()) + " documents are";
  return subject + " open for editing: " + names +
         ".\n\nIf you quit now, the agent takes them up again at your next login to Orvia: "
         "changes you save meanwhile are uploaded then, and the documents stay locked for "
         "you until that time.\n\nQuit anyway?";
}

std::string VISDocumentStatusTexts::finishPrompt(const std::string& name) {
  // The words "Finish editing" repeat the button label from finishEditing(); change both together,
  // or the prompt names a button that is not there.
  return "'" + name +
         "' is open for editing. When you have saved it and closed it, choose Finish editing "
         "to send it back to Orvia.";
}
