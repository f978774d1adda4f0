// The offline check of a saved copy: opens the saved page from disk in an
// off-screen browser page whose every network request is blocked, and lists
// what the copy still misses or would still fetch from the network.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "report/copy_check_summary.h"

namespace vantorel {

struct CopyCheckOptions {
  // Loading has settled once the page has loaded and no request has come
  // for this long (late scripts and timers still get their turn).
  int quiet_ms = 500;
  // The check ends here whatever the page is still doing (timed_out).
  int time_limit_ms = 15000;
};

using CopyCheckResult = CopyCheckSummary;

// One check, run on the thread of the Qt application (which must exist).
// Nothing is sent to the network: requests that are not file:// are blocked
// and recorded; file:// requests for files that do not exist or lie outside
// the save folder (after symlinks and "..") are recorded too.
class CopyCheck : public QObject {
  Q_OBJECT
 public:
  CopyCheck(const std::string& page_path, const std::string& save_folder,
            const CopyCheckOptions& options = {}, QObject* parent = nullptr);
  ~CopyCheck() override;

  // Opens the page; Finished follows once loading has settled or the time
  // limit is reached. A second call does nothing.
  void Start();
  bool IsDone() const;
  const CopyCheckResult& result() const;

 signals:
  void Finished();

 private:
  class Private;
  std::unique_ptr<Private> d_;
};

// Sets what Qt WebEngine needs before the application object is created in
// a program without a window: an off-screen platform when there is no
// display, no sandbox for root, no background networking.
void PrepareCopyCheckEnvironment();

// The check, blocking until it has ended. Uses the running Qt application
// when there is one (call it on its thread); otherwise creates one for the
// call. Qt WebEngine starts only once in a process, so a program that checks
// more than one copy creates its own application first.
CopyCheckResult CheckCopy(const std::string& page_path, const std::string& save_folder,
                          const CopyCheckOptions& options = {});

}  // namespace vantorel
