// The leaderboard page: the game's high-score table on a dark page, with its blue score bars, brown
// smash bars and green time bars. Everything is in the page itself, so it works offline.
#include "server/page.h"

#include "util/escape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The whole stylesheet is inlined into every page, so the page needs no other request.
const char *const style = R"(
:root { color-scheme: dark; }
* { box-sizing: border-box; }
body { margin: 0; background: #000; color: #e0e0e0;
  font: clamp(15px, 0.55vw + 10px, 40px)/1.35 "DejaVu Sans", Verdana, sans-serif; }
main { max-width: 70em; margin: 0 auto; padding: 1em 0.8em 2em; }
h1 { color: #fff; font-weight: normal; font-size: 1.6em; margin: 0.2em 0 0.4em; }
.gems { display: flex; gap: 0.35em; margin-bottom: 0.6em; }
.gems i { width: 1.1em; height: 1.1em; border-radius: 50%; display: inline-block;
  box-shadow: inset -0.15em -0.2em 0.3em rgba(0,0,0,0.55), inset 0.15em 0.15em 0.25em rgba(255,255,255,0.6); }
nav { display: flex; flex-wrap: wrap; gap: 0.4em; margin-bottom: 0.8em; }
nav a { color: #fff; text-decoration: none; padding: 0.3em 0.9em; border: 1px solid #505050; background: #202020; }
nav a.on { background: #505090; border-color: #8080c0; }
nav a.play { background: #206030; border-color: #40a060; }
.wrap { overflow-x: auto; }
table { width: 100%; border-collapse: collapse; }
th { color: #fff; font-weight: normal; text-align: right; padding: 0.2em 0.4em; white-space: nowrap; }
th.name { text-align: left; }
th.date { color: #707070; }
td { padding: 0; height: 1.6em; white-space: nowrap; }
td.rank { color: #0060ff; text-align: right; padding-right: 0.6em; width: 3em; }
td.name { color: #e0e0e0; max-width: 16em; overflow: hidden; text-overflow: ellipsis; padding-right: 0.6em; }
td.name.anon { color: #909090; font-style: italic; }
td.date { color: #707070; text-align: right; padding-right: 0.6em; }
td.bar { position: relative; text-align: right; min-width: 6em; border-top: 1px solid #000; }
td.bar span { position: absolute; left: 0; top: 0; bottom: 0; }
td.bar b { position: relative; font-weight: normal; padding: 0 0.3em; }
td.score { background: #003080; } td.score span { background: #0060ff; } td.score b { color: #fff; }
td.smash { background: #402800; } td.smash span { background: #805000; } td.smash b { color: #ffa000; }
td.time { background: #004020; } td.time span { background: #008040; } td.time b { color: #00ff80; }
td.none { color: #707070; padding: 1em 0; text-align: center; }
a.verified { color: #00ff80; text-decoration: none; padding-left: 0.4em; }
footer { color: #707070; margin-top: 1em; font-size: 0.8em; }
@media (max-width: 40em) {
  main { padding: 0.6em 0.3em; } .date { display: none; } th { white-space: normal; }
  td.rank { width: 2em; padding-right: 0.3em; } td.name { max-width: 7em; padding-right: 0.3em; }
  td.bar { min-width: 0; } td.bar b { padding: 0 0.15em; }
}
)";

// Eight colours, each drawn as one shaded disc in the page header.
const char *const gemcolours[] = {"#ff2020", "#ffe000", "#20d020", "#00e0e0",
                                  "#2050ff", "#9030e0", "#ff30ff", "#f0f0f0"};

// Gives a bar width as a percentage with one decimal. For example, 450 of 600 gives "75.0". A row
// above the scale (cut off by barscale) is clamped to "100.0", and a scale of 0 gives "0.0".
std::string percent(double value, double max)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", max > 0 ? std::clamp(100 * value / max, 0.0, 100.0) : 0.0);
    return text;
}

std::string utctime(std::time_t t)
{
    std::tm u{};
    gmtime_r(&t, &u);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &u);
    return text;
}

} // namespace

// Accepts exactly the names periodname produces; any other text, including different case, is
// refused.
bool parseperiod(const std::string &text, Period *period)
{
    for (Period p : {Period::day, Period::week, Period::all})
        if (text == periodname(p)) {
            *period = p;
            return true;
        }
    return false;
}

const char *periodname(Period period)
{
    switch (period) {
    case Period::day: return "day";
    case Period::week: return "week";
    default: return "all";
    }
}

int64_t periodstart(Period period, std::time_t now)
{
    if (period == Period::all)
        return 0;
    // Integer division truncates toward zero, so a negative time needs one day subtracted. For
    // example, now = -1 gives 0, which differs from -1, so the day start becomes -86400.
    int64_t day = int64_t(now) / 86400 * 86400;
    if (now < 0 && day != now)
        day -= 86400;
    if (period == Period::day)
        return day;
    // 1 January 1970 was a Thursday: days since the Monday before it, modulo 7.
    int64_t days = day / 86400;
    // Day 0 was a Thursday, 3 days after Monday. For example, days = 4 gives (4 + 3) % 7 = 0, so
    // that date is itself a Monday. The outer "+ 7) % 7" keeps the result from 0 to 6 for negative
    // days.
    int64_t sincemonday = ((days + 3) % 7 + 7) % 7;
    return day - sincemonday * 86400;
}

std::string jsonstring(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c == '<' || c == '>' || c == '&' || c == 127) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Fractions are dropped and minutes are not capped. For example, 125.7 gives "2:05" and 3725 gives
// "62:05". NaN, infinity and negatives give "0:00".
std::string minutesseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    double whole = std::floor(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f:%02d", std::floor(whole / 60), int(std::fmod(whole, 60)));
    return text;
}

// The value a full bar stands for: the largest value within ten times the (lower) median, so that
// one absurd row is cut off at a full bar instead of shrinking every other; or the best verified
// value when that is larger, since a verified result is real however far ahead it is.
double barscale(const std::vector<StoredScore> &rows, const ScoreRecord *best, double (*value)(const ScoreRecord &))
{
    // Example: values 10, 20, 30 and 1000 sort to a lower median of 20 (index 3/2 = 1), so the cap
    // is 200 and the scale 30. The 1000 row then shows a full bar, unless it is verified, in which
    // case the scale becomes 1000. best counts even when it is not among rows. With no rows the
    // result is best's value, or 0.
    double verified = best ? value(*best) : 0;
    std::vector<double> sorted;
    for (const StoredScore &r : rows) {
        sorted.push_back(value(r.record));
        if (r.verified)
            verified = std::max(verified, value(r.record));
    }
    if (sorted.empty())
        return verified;
    std::sort(sorted.begin(), sorted.end());
    double cap = 10 * sorted[(sorted.size() - 1) / 2], scale = 0;
    for (double v : sorted)
        if (v <= cap)
            scale = std::max(scale, v);
    return std::max(scale, verified);
}

std::string renderpage(Period period, const std::vector<StoredScore> &rows, std::time_t now, bool verifiedonly,
                       const ScoreRecord *best, bool playable)
{
    // Carries the verified filter into each tab and the JSON link. It is written as &amp; because
    // it sits inside HTML attributes.
    const std::string only = verifiedonly ? "&amp;verified=1" : "";
    static const char *const tabs[][2] = {{"day", "Today"}, {"week", "This week"}, {"all", "All time"}};
    // Capture-less lambdas convert to the plain function pointer that barscale takes.
    double maxscore = barscale(rows, best, [](const ScoreRecord &r) { return double(r.score); });
    double maxsmash = barscale(rows, best, [](const ScoreRecord &r) { return double(r.smash); });
    double maxtime = barscale(rows, best, [](const ScoreRecord &r) { return r.time; });
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Tessary High Scores</title><style>";
    page += style;
    page += "</style></head><body><main>\n<h1>Tessary High Scores</h1>\n<div class=\"gems\">";
    for (const char *c : gemcolours)
        page += std::string("<i style=\"background:") + c + "\"></i>";
    page += "</div>\n<nav>";
    for (const auto &tab : tabs) {
        bool on = std::string(tab[0]) == periodname(period);
        page += std::string("<a href=\"/?period=") + tab[0] + only + "\"" + (on ? " class=\"on\"" : "") + ">" + tab[1] + "</a>";
    }
    // The verified link toggles the filter: it drops the filter when it is on and adds it when it
    // is off, keeping the current period.
    page += std::string("<a href=\"/?period=") + periodname(period) + (verifiedonly ? "" : "&amp;verified=1") + "\"" +
            (verifiedonly ? " class=\"on\"" : "") + " title=\"Only the results whose games the server played again\">"
            "&#10003; Verified only</a>";
    if (playable)
        page += "<a class=\"play\" href=\"/play\" title=\"Play Tessary in this browser\">&#9654; Play</a>";
    page += "</nav>\n<div class=\"wrap\"><table id=\"scores\">\n<tr><th></th><th class=\"name\">Name</th>"
            "<th class=\"date\">Date</th><th>Score</th><th>Best Smash</th><th>Time</th></tr>\n";
    int rank = 0;
    for (const StoredScore &r : rows) {
        const ScoreRecord &s = r.record;
        bool anonymous = s.name.empty();
        // An empty name shows "anonymous"; any other name is HTML-escaped. A verified row links to
        // its watch page when the browser game is served, and otherwise to its replay download.
        page += "<tr><td class=\"rank\">" + std::to_string(++rank) + ".</td><td class=\"name" +
                (anonymous ? " anon\">anonymous" : "\">" + htmlescape(s.name)) +
                (r.verified && playable
                     ? "<a class=\"verified\" href=\"/watch/" + std::to_string(r.id) +
                           "\" title=\"Verified: the server played this game again. Watch it.\">&#10003;</a>"
                 : r.verified
                     ? "<a class=\"verified\" href=\"/api/replays/" + std::to_string(r.id) +
                           "\" title=\"Verified: the server played this game again. Download its replay.\">&#10003;</a>"
                     : "") +
                "</td><td class=\"date\">" +
                htmlescape(s.date) + "</td>";
        page += "<td class=\"bar score\"><span style=\"width:" + percent(s.score, maxscore) + "%\"></span><b>" +
                std::to_string(s.score) + "</b></td>";
        page += "<td class=\"bar smash\"><span style=\"width:" + percent(s.smash, maxsmash) + "%\"></span><b>" +
                std::to_string(s.smash) + "</b></td>";
        page += "<td class=\"bar time\"><span style=\"width:" + percent(s.time, maxtime) + "%\"></span><b>" +
                minutesseconds(s.time) + "</b></td></tr>\n";
    }
    // The empty-table message spans all six columns.
    if (rows.empty())
        page += std::string("<tr><td class=\"none\" colspan=\"6\">") +
                (verifiedonly ? "No verified results yet." : "No results yet.") + "</td></tr>\n";
    page += "</table></div>\n<footer>";
    // The footer shows the period's start, computed from the same now used for "updated".
    page += period == Period::all ? std::string("All results")
                                  : "Since " + utctime(std::time_t(periodstart(period, now)));
    page += " &middot; updated " + utctime(now) + " &middot; <a href=\"/api/scores?period=" +
            std::string(periodname(period)) + only + "\" style=\"color:#707070\">JSON</a></footer>\n</main></body></html>\n";
    return page;
}

std::string renderjson(Period period, int64_t since, const std::vector<StoredScore> &rows)
{
    // since is the caller's value, not recomputed here. Ranks follow row order from 1.
    std::string json = std::string("{\"period\":\"") + periodname(period) + "\",\"since\":" + std::to_string(since) +
                       ",\"scores\":[";
    int rank = 0;
    for (const StoredScore &r : rows) {
        const ScoreRecord &s = r.record;
        char time[64];
        // Time is written with six decimals, so JSON readers get more precision than the page's
        // minutes and seconds.
        std::snprintf(time, sizeof time, "%.6f", s.time);
        // The post-increment puts a comma before every row but the first, and makes rank 1 for
        // that first row.
        json += rank++ ? "," : "";
        json += "\n{\"rank\":" + std::to_string(rank) + ",\"id\":" + std::to_string(r.id) +
                ",\"name\":" + jsonstring(s.name) + ",\"score\":" + std::to_string(s.score) +
                ",\"smash\":" + std::to_string(s.smash) + ",\"time\":" + time + ",\"date\":" + jsonstring(s.date) +
                ",\"received\":" + std::to_string(r.received) + ",\"verified\":" + (r.verified ? "true" : "false") + "}";
    }
    return json + "]}\n";
}
