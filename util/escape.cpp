/*
 * Escapes the five HTML-special characters one character at a time and maps hexadecimal digits to
 * their values.
 */
#include "util/escape.h"

std::string htmlescape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // Every other byte, including those of multibyte UTF-8 sequences, is copied unchanged.
        default: out += c;
        }
    }
    return out;
}

int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
