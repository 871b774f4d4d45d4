/*
 * Turns a flat list of keys and labels into buttons, and whatever ends the dialog into one call of
 * the answer callback. A click, a close, the timeout and destruction all lead to answerWith. The
 * first to arrive wins, because the callback is emptied there and later arrivals find nothing to
 * call.
 */
#include "app/qt/VISQuestionDialog.h"

#include <QAbstractButton>
#include <QPushButton>

VISQuestionDialog::VISQuestionDialog(const QString& text, const QString& title,
                                     const std::vector<std::string>& actions,
                                     std::chrono::milliseconds wait, Answer answer, QWidget* parent)
    : QMessageBox(parent), answer_(std::move(answer)) {
  setObjectName("questionDialog");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setIcon(QMessageBox::Question);
  setWindowTitle(title);
  setText(text);
  QPushButton* last = nullptr;
  // {"yes", "Allow", "no", "Deny"} gives "Allow" with key "yes" at i = 0 and "Deny" with key "no"
  // at i = 2. Testing i + 1 skips a trailing key without a label and copes with an empty list.
  for (std::size_t i = 0; i + 1 < actions.size(); i += 2) {
    // The first choice agrees; the others, the last one among them, refuse.
    ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    last = addButton(QString::fromStdString(actions[i + 1]), role);
    keys_.emplace_back(last, actions[i]);
  }
  // Enter or Escape by mistake never agree.
  if (last && keys_.size() > 1) {
    setDefaultButton(last);
    setEscapeButton(last);
  }
  connect(this, &QMessageBox::buttonClicked, this,
          [this](QAbstractButton* button) { answerWith(keyOf(button)); });
  // Closed by the window's close button: that is the escape button (Qt says so only after
  // finished).
  connect(this, &QDialog::finished, this,
          [this] { answerWith(keyOf(clickedButton() ? clickedButton() : escapeButton())); });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Answered before closing: close() emits finished, whose handler would otherwise report the
    // last button's key instead of none.
    answerWith(std::nullopt);
    close();
  });
  timer_.start(wait);
}

VISQuestionDialog::~VISQuestionDialog() {
  answerWith(std::nullopt);
}

QAbstractButton* VISQuestionDialog::buttonFor(const std::string& key) const {
  for (const auto& [button, candidate] : keys_) {
    if (candidate == key) return button;
  }
  return nullptr;
}

std::optional<std::string> VISQuestionDialog::keyOf(QAbstractButton* button) const {
  for (const auto& [candidate, key] : keys_) {
    if (candidate == button) return key;
  }
  return std::nullopt;
}

void VISQuestionDialog::answerWith(std::optional<std::string> key) {
  if (!answer_) return;
  timer_.stop();
  // Moved out and cleared before the call, so a callback that closes or deletes the dialog finds
  // it already answered.
  Answer answer = std::move(answer_);
  answer_ = nullptr;
  answer(std::move(key));
}
