// Score upload: each entered result goes to the score server on a thread of its own.
#pragma once
#include "scores/hiscores.h"

#include <atomic>
#include <string>

// 0 idle (the screen sets it), 1 uploading, 2 succeeded, 3 failed; only upload threads write 1..3.
extern std::atomic<int> uploadstatus;
// Upload threads that have not finished yet (each counts itself until it has released everything).
extern std::atomic<int> uploadsrunning;

// The score server a TESSARY_SCORE_SERVER value names: the value itself when it is a bare host[:port]
// with a port from 1 to 65535, otherwise (unset, empty or anything else) localhost:8642.
std::string scoreserver(const char *setting);
// The upload address: http:// + the TESSARY_SCORE_SERVER host (default localhost:8642) + the path.
const char *uploadaddress();
// Copies the entry and address and starts a detached thread that uploads them. Returns at once.
void startupload(const HighScoreEntry &entry, const char *address);

// The body of an upload thread: sends the entry to address and sets uploadstatus to 2 or 3.
void uploadscore(const HighScoreEntry &entry, const char *address);
// The labelled plain text: "Name", name, "Score", score, "Smash", best smash, "Time", time ("%f"),
// "Date", date, each followed by a zero byte.
std::string uploadplaintext(const HighScoreEntry &entry);
// address + "?" + the enciphered plain text as lower-case hexadecimal.
std::string uploadurl(const HighScoreEntry &entry, const char *address);
