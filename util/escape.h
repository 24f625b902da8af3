// Text in the notations other programs read: HTML character references and hexadecimal digits.
#pragma once
#include <string>

// Text with &, <, >, " and ' written as character references, safe in an element and in an
// attribute quoted either way.
std::string htmlescape(const std::string &text);
// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexdigit(char c);
