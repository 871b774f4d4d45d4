#pragma once

#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;

// A question of the agent as a small dialog of the shell, for desktops whose notifications show
// no buttons: the question's text and title and one button per action (keys and labels
// alternate, as for a notification's question). It answers once: the key of the button chosen;
// none when the wait runs out. Closing it, or Escape, is the last button (the refusal). It
// deletes itself once answered.
class VISQuestionDialog : public QMessageBox {
  Q_OBJECT

 public:
  using Answer = std::function<void(std::optional<std::string> actionKey)>;

  VISQuestionDialog(const QString& text, const QString& title,
                    const std::vector<std::string>& actions, std::chrono::milliseconds wait,
                    Answer answer, QWidget* parent = nullptr);
  // Still open: unanswered.
  ~VISQuestionDialog() override;

  QAbstractButton* buttonFor(const std::string& key) const;
  bool answered() const { return !answer_; }

 private:
  std::optional<std::string> keyOf(QAbstractButton* button) const;
  void answerWith(std::optional<std::string> key);

  Answer answer_;
  std::vector<std::pair<QAbstractButton*, std::string>> keys_;
  QTimer timer_;
};
