// Score upload: each entered result goes to the score server on a thread of its own.
#pragma once
#include "scores/hiscores.h"

#include <atomic>

// 0 idle (the screen sets it), 1 uploading, 2 succeeded, 3 failed; only upload threads write 1..3.
extern std::atomic<int> uploadstatus;

// The upload address: http:// + the TESSARY_SCORE_SERVER host (default localhost:8642) + the path.
const char *uploadaddress();
// Copies the entry and address and starts a detached thread that uploads them. Returns at once.
void startupload(const HighScoreEntry &entry, const char *address);
