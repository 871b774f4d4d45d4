#pragma once

#include <string>
#include <vector>

// Documents open for editing that only the user can say are finished: no window and no open file
// shows them (an editor that keeps nothing open, on a compositor without a toplevel list). Each
// held name is listed as a window titled with it, owned by the agent, until it is released, so
// the document manager sees the document open and, at the release, closed. While another source
// shows the name the held entry is left out, and the document closes when that source closes it.
// Callable from any thread.
class VISHeldWindows {
 public:
  virtual ~VISHeldWindows() = default;
  // `taggedName` is the document's unique title ("Report (ODA-0001)"). Holding it again does
  // nothing.
  virtual void hold(const std::string& taggedName) = 0;
  // Releasing a name not held does nothing.
  virtual void release(const std::string& taggedName) = 0;
  // Whether a real window or an open file shows the name right now (a title contains it).
  virtual bool shownByAnotherSource(const std::string& taggedName) = 0;
  // The names held, in the order they were held.
  virtual std::vector<std::string> heldNames() const = 0;
};
