// The date stamp: the pictures expanded from the local time.
#include "util/datestamp.h"

#include <cstdio>
#include <ctime>
#include <string>

char datepattern[30] = "yyyy-MMM-dd";
char timepattern[30] = "HH:mm:ss";
char stampbuffer[32];

namespace {

const char *const monthnames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Expands a date or time picture: yyyy/yy year, MMMM/MMM/MM/M month, dd/d day, HH/H/hh/h hours
// (always 24-hour), mm/m minutes, ss/s seconds; any other character stands for itself.
std::string picture(const char *pattern, const std::tm &t)
{
    std::string out;
    char digits[16];
    for (const char *p = pattern; *p;) {
        char c = *p;
        size_t run = 1;
        while (p[run] == c)
            run++;
        int value = -1;
        switch (c) {
        case 'y':
            value = run >= 3 ? t.tm_year + 1900 : (t.tm_year + 1900) % 100;
            std::snprintf(digits, sizeof digits, run >= 3 ? "%04d" : "%02d", value);
            out += digits;
            break;
        case 'M':
            if (run >= 3) {
                out += monthnames[t.tm_mon % 12];
                break;
            }
            value = t.tm_mon + 1;
            break;
        case 'd': value = t.tm_mday; break;
        case 'H':
        case 'h': value = t.tm_hour; break;
        case 'm': value = t.tm_min; break;
        case 's': value = t.tm_sec; break;
        default: out.append(run, c); break;
        }
        if (value >= 0 && c != 'y') {
            std::snprintf(digits, sizeof digits, run >= 2 ? "%02d" : "%d", value);
            out += digits;
        }
        p += run;
    }
    return out;
}

} // namespace

char *timestamp(char *out)
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Both pictures are writable; whatever they say, the stamp fits the 32 bytes of stampbuffer.
    std::string stamp = picture(datepattern, t) + " " + picture(timepattern, t);
    std::snprintf(out, sizeof stampbuffer, "%s", stamp.c_str());
    return out;
}
