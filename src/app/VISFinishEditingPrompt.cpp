/*
 * Turns changes on the status board into one question per held document and turns a click on its
 * button into a call of the finish callback. The board's observer starts a check, the check picks
 * the documents not asked for yet, and the answer is posted to the main thread. Callbacks hold the
 * prompt weakly, so a pending question does not keep it alive.
 */
#include "app/VISFinishEditingPrompt.h"

#include <vector>

#include "app/VISDocumentStatusTexts.h"
#include "foundation/VISMainThread.h"
#include "foundation/VISNotificationManagers.h"
#include "jobs/VISDocumentStatusBoard.h"

VISFinishEditingPrompt::VISFinishEditingPrompt(std::shared_ptr<VISDocumentStatusBoard> board,
                                               std::shared_ptr<VISNotificationManagers> notifier,
                                               std::shared_ptr<VISMainThread> mainThread,
                                               Finish finish, Title title)
    : board_(std::move(board)),
      notifier_(std::move(notifier)),
      mainThread_(std::move(mainThread)),
      finish_(std::move(finish)),
      title_(std::move(title)) {}

void VISFinishEditingPrompt::start() {
  if (!board_) return;
  // weak_from_this() is empty unless a shared_ptr already owns the prompt; the observer would then
  // never reach check().
  std::weak_ptr<VISFinishEditingPrompt> weak = weak_from_this();
  board_->addObserver([weak] {
    if (auto prompt = weak.lock()) prompt->check();
  });
}

void VISFinishEditingPrompt::check() {
  if (!board_ || !notifier_) return;
  std::vector<VISDocumentStatusBoard::Document> due;
  {
    // Guards asked_ while the due documents are chosen; the questions go out after the lock is
    // released, because showing one can wait for the service.
    std::lock_guard lock(mutex_);
    std::set<std::string> listed;
    for (const auto& document : board_->documents()) {
      listed.insert(document.jobId);
      if (!document.held || !VISDocumentStatusBoard::canFinish(document)) continue;
      // insert().second is true only the first time: a job seen in two checks is due in the first
      // and skipped in the second.
      if (asked_.insert(document.jobId).second) due.push_back(document);
    }
    // Forgets jobs that left the board, so the set stays bounded and a job id listed again later
    // is asked for again.
    std::erase_if(asked_, [&](const std::string& id) { return !listed.count(id); });
  }
  std::weak_ptr<VISFinishEditingPrompt> weak = weak_from_this();
  for (const auto& document : due) {
    std::string uniqueTitle = document.uniqueTitle;
    notifier_->ask(VISDocumentStatusTexts::finishPrompt(document.name), title_ ? title_() : "",
                   {kFinishAction, VISDocumentStatusTexts::finishEditing()}, kWait,
                   [weak, uniqueTitle](std::optional<std::string> key) {
                     // An unanswered question arrives as an empty key, which differs from the
                     // finish key and so changes nothing.
                     auto prompt = weak.lock();
                     if (!prompt || key != std::string(kFinishAction) || !prompt->mainThread_)
                       return;
                     // The weak pointer is locked again in the task, as the prompt may be gone by
                     // the time the main thread runs it.
                     prompt->mainThread_->post([weak, uniqueTitle] {
                       auto self = weak.lock();
                       if (self && self->finish_) self->finish_(uniqueTitle);
                     });
                   });
  }
}
