#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class VISDocumentStatusBoard;
class VISMainThread;
class VISNotificationManagers;

// Shows the "Finish editing" notification for each document that only the user's word keeps
// open (held: no window source can see it), once per document; the button finishes the edit on
// the main thread. The tray offers the same for as long as the document is listed.
class VISFinishEditingPrompt : public std::enable_shared_from_this<VISFinishEditingPrompt> {
 public:
  static constexpr const char* kFinishAction = "finish";
  // The notification stays at most this long; the tray keeps offering the choice after it.
  static constexpr std::chrono::minutes kWait{60};

  using Finish = std::function<void(const std::string& uniqueTitle)>;
  using Title = std::function<std::string()>;

  VISFinishEditingPrompt(std::shared_ptr<VISDocumentStatusBoard> board,
                         std::shared_ptr<VISNotificationManagers> notifier,
                         std::shared_ptr<VISMainThread> mainThread, Finish finish, Title title);
  // Starts following the board (make the prompt with std::make_shared first).
  void start();
  // Asks for the held documents not asked for yet.
  void check();

 private:
  std::shared_ptr<VISDocumentStatusBoard> board_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISMainThread> mainThread_;
  Finish finish_;
  Title title_;
  std::mutex mutex_;
  std::set<std::string> asked_;  // job ids still on the board
};
