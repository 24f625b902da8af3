// The local date and time as text, in writable pictures: the error log's stamps and results' dates.
#pragma once

extern char datepattern[30]; // "yyyy-MMM-dd"
extern char timepattern[30]; // "HH:mm:ss"; a game's end changes it to "HH:mm" for results' dates
extern char stampbuffer[32]; // shared output of timestamp

// The current local date and time, "<datepattern> <timepattern>", written to out (32 bytes, cut to
// fit) and returned. Pictures: yyyy/yy year, MMMM/MMM/MM/M month (three letters or more: the English
// abbreviation), dd/d day, HH/H/hh/h hours (always 24-hour), mm/m minutes, ss/s seconds; any other
// character stands for itself.
char *timestamp(char *out);
