// The leaderboard as an HTML page and as JSON.
#pragma once
#include "server/store.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

enum class Period { day, week, all };

// Reads "day", "week" or "all"; false for anything else.
bool parseperiod(const std::string &text, Period *period);
// The period's name as the page and the JSON write it.
const char *periodname(Period period);
// The first second (Unix, UTC) of the period that contains now: today's midnight UTC, this week's
// Monday midnight UTC, or 0 for all time.
int64_t periodstart(Period period, std::time_t now);
// Text as a JSON string literal, quotes included (< > & escaped too, so it is safe inside a page).
std::string jsonstring(const std::string &text);
// A playing time as minutes and seconds, "m:ss".
std::string minutesseconds(double seconds);
// The whole page: the period's tabs, the verified-only switch and the table of rows (already ranked);
// verified rows carry a mark that downloads their replay, or with playable (the browser build is
// served) watches it at /watch/ID, and a Play link leads to /play. A full bar is the largest value within ten
// times the median, or the best verified result (best, or a verified row shown) when that is larger:
// one forged row far above the rest shows a full bar and leaves the others as they are.
std::string renderpage(Period period, const std::vector<StoredScore> &rows, std::time_t now, bool verifiedonly = false,
                       const ScoreRecord *best = nullptr, bool playable = false);
// The same rows as a JSON object: period, since and the list of scores with their ranks and whether
// each is verified.
std::string renderjson(Period period, int64_t since, const std::vector<StoredScore> &rows);
