// The replays of finished games, kept in replays/ of the per-user folder, one file per game named
// after the game's result; and sending a result's replay to the score server after its upload.
#pragma once
#include "game/replay.h"
#include "scores/hiscores.h"

#include <string>

constexpr const char *replayfolder = "replays";
// Replays kept besides those of the games in the local table.
constexpr int keptreplays = 20;

// The file a result's replay is kept in: replays/score-smash-timebits-date.replay.
std::string replaypath(const HighScoreEntry &result);
// Writes bytes as the result's replay (through util/atomicfile), then prunes with table. True when
// the file was written.
bool savereplay(const std::string &bytes, const HighScoreEntry &result, const HighScoreEntry *table);
// Deletes the replays of games not in table, apart from the keptreplays newest of them.
void prunereplays(const HighScoreEntry *table);
// Keeps the replay of a game that just ended with result, pruning against the table in hiscores.dat.
// A game longer than a replay can hold keeps nothing.
void keepreplay(const ReplayRecorder &recorder, const HighScoreEntry &result);
// The whole file, or empty when it cannot be read or is larger than a replay may be.
std::string readreplayfile(const std::string &path);
// True when the result has a replay kept.
bool hasreplay(const HighScoreEntry &result);

// The address replays are sent to: http:// + the upload's server + /api/replays.
std::string replayaddress(const char *uploadaddress);
// address + "?" + name, score, smash, time ("%f", as the upload) and date as query fields.
std::string replayurl(const HighScoreEntry &result, const std::string &address);
// Sends the result's kept replay to the server (POST, the replay as the body); quietly does nothing
// when there is none or the request fails. True when the server answered without refusing it.
bool sendreplay(const HighScoreEntry &result, const char *uploadaddress);
