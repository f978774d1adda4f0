// The interface through which a run talks to its front end (window or
// terminal): the run settings it reads and the status box it writes.
#pragma once

#include <string>

namespace vantorel {

class RunHost {
 public:
  virtual ~RunHost() = default;

  // Current text of the page address box.
  virtual std::string PageUrl() = 0;
  // Writes the trimmed address back into the box.
  virtual void SetPageUrl(const std::string& text) = 0;
  // Current text of the save path box.
  virtual std::string SaveFilePath() = 0;
  // Whether the mapping-log box is ticked right now.
  virtual bool WriteMappingLog() = 0;
  // Appends `text` at the end of the status box; returns once it is shown.
  virtual void AppendText(const std::string& text) = 0;
  // A message box with one OK button (the refusal of an empty address).
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The worker has ended; called on the worker thread as its last act.
  virtual void RunEnded() {}
};

}  // namespace vantorel
