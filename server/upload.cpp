// Reading an upload. The plain text is exactly what the game writes: "Name", name, "Score", score
// ("%u"), "Smash", best smash ("%u"), "Time", time ("%f" of a float), "Date", date, each followed by
// a zero byte, and nothing after. Anything else is refused.
#include "server/upload.h"

#include "util/escape.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

bool isdigits(const std::string &s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; i++)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// "%u": decimal digits, no sign, no leading zero, at most 4294967295.
bool readunsigned(const std::string &s, uint32_t *value)
{
    if (!isdigits(s, 0, s.size()) || s.size() > 10 || (s.size() > 1 && s[0] == '0'))
        return false;
    uint64_t v = std::strtoull(s.c_str(), nullptr, 10);
    if (v > UINT32_MAX)
        return false;
    *value = uint32_t(v);
    return true;
}

// "%f" of a float: digits, a point, six digits; no sign (times are >= 0), no leading zero, and a
// value a float can hold (so neither "nan" nor "inf" nor a 300-digit number passes).
bool readtime(const std::string &s, double *value)
{
    size_t point = s.find('.');
    if (point == std::string::npos || s.size() - point != 7 || !isdigits(s, 0, point) ||
        !isdigits(s, point + 1, s.size()) || (point > 1 && s[0] == '0') || point > 39)
        return false;
    double v = std::strtod(s.c_str(), nullptr);
    if (!std::isfinite(v) || v < 0 || v > FLT_MAX)
        return false;
    *value = v;
    return true;
}

bool twodigits(const std::string &s, size_t at, int max)
{
    return isdigits(s, at, at + 2) && (s[at] - '0') * 10 + (s[at + 1] - '0') <= max;
}

// "yyyy-MMM-dd HH:mm" with an English month abbreviation.
bool gamedate(const std::string &s)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (s.size() != 17 || !isdigits(s, 0, 4) || s[4] != '-' || s[8] != '-' || s[11] != ' ' || s[14] != ':')
        return false;
    int month = 0;
    for (int k = 0; k < 12; k++)
        month = s.compare(5, 3, months[k]) == 0 ? k + 1 : month;
    if (!month || !twodigits(s, 9, 31) || s.compare(9, 2, "00") == 0 || !twodigits(s, 12, 23) || !twodigits(s, 15, 59))
        return false;
    // A day of that month (Feb 29 in leap years only), in a year a computer's clock could show: from
    // 1970 (a clock that lost its time) until next year (a clock ahead in another time zone).
    int year = std::atoi(s.substr(0, 4).c_str()), day = std::atoi(s.substr(9, 2).c_str());
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::time_t now = std::time(nullptr);
    std::tm today{};
    gmtime_r(&now, &today);
    return year >= 1970 && year <= today.tm_year + 1900 + 1 && day <= days[month - 1] + (month == 2 && leap);
}

// Bytes the game's font draws in a name: 32-126 and 160-255.
bool namebytes(const std::string &s)
{
    for (unsigned char c : s)
        if (c < 32 || (c >= 127 && c < 160))
            return false;
    return true;
}

} // namespace

std::string latin1toutf8(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 128) {
            out += char(c);
        } else {
            out += char(0xc0 | c >> 6);
            out += char(0x80 | (c & 63));
        }
    }
    return out;
}

std::string parseplaintext(const std::string &plain, ScoreRecord *record)
{
    static const char *const labels[] = {"Name", "Score", "Smash", "Time", "Date"};
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < plain.size()) {
        size_t end = plain.find('\0', at);
        if (end == std::string::npos)
            return "text not ended by a zero byte";
        parts.emplace_back(plain, at, end - at);
        at = end + 1;
    }
    if (parts.size() != 10)
        return "not five labelled fields";
    std::string value[5];
    for (int k = 0; k < 5; k++) {
        if (parts[2 * k] != labels[k])
            return std::string("field ") + std::to_string(k + 1) + " is not " + labels[k];
        value[k] = parts[2 * k + 1];
    }
    ScoreRecord r;
    if (value[0].size() > 49)
        return "name longer than 49 bytes";
    if (!namebytes(value[0]))
        return "control character in the name";
    r.name = latin1toutf8(value[0]);
    if (!readunsigned(value[1], &r.score))
        return "bad score";
    if (!readunsigned(value[2], &r.smash))
        return "bad best smash";
    if (r.smash > r.score)
        return "best smash above score";
    if (!readtime(value[3], &r.time))
        return "bad time";
    if (!gamedate(value[4]))
        return "bad date";
    r.date = value[4];
    *record = std::move(r);
    return "";
}

std::string parseupload(const std::string &hex, const DecipherTable &inverse, ScoreRecord *record)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return "query is not an even number of hex digits";
    if (hex.size() > uploadmaxhex)
        return "query too long";
    std::string plain(hex.size() / 2, '\0');
    for (size_t i = 0; i < plain.size(); i++) {
        int high = hexdigit(hex[2 * i]), low = hexdigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return "query is not hex";
        plain[i] = char(high << 4 | low);
    }
    decipher(reinterpret_cast<unsigned char *>(plain.data()), plain.size(), inverse);
    return parseplaintext(plain, record);
}
