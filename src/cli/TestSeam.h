#pragma once
// What the interruption tests set through the environment variable SLEEVIT_TEST, to interrupt a
// run at a moment they choose instead of one they guess: words separated by spaces,
//   stop=<step>:<index>  the program stops itself (SIGSTOP) right before that step of that file
//                        (steps: write, flush, replace, flushfolder, report)
//   stop=copied:<bytes>  ... once a copy into a temporary file has moved that many bytes
//   stop=swapped:<index> ... right after that file's new version and its old one swapped names,
//                        before the old one's last check and removal
//   chunk=<files>        chunks of at most that many files
// The test then kills the stopped program or lets it go on. Unset, nothing changes.
#include "jobs/ProcessingJob.h"

namespace sleevit::cli {

// Applies SLEEVIT_TEST to the run's request; the probe it installs lives as long as the program.
void ApplyTestSeam(SaveRunRequest& request);

}  // namespace sleevit::cli
