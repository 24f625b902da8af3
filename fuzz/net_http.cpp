// The HTTP response reader: the same bytes fed as one packet and split into packets at points the
// input chooses (inside the status line, the header, chunk sizes), each read to its end.
//
// Input: a count byte n (0..15 used), n cut bytes, then the response. Cut k lies at the response
// length times cut[k] / 256, so the cuts stay meaningful as the response changes.
#include "net/http.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Feeds the packets (copied, so each is its own block for the sanitizer) and finishes.
void read(const uint8_t *bytes, const std::vector<size_t> &cuts, size_t size)
{
    HttpResponse r;
    responsestart(&r);
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size(); i++) {
        size_t to = i < cuts.size() ? cuts[i] : size;
        if (to == from)
            continue; // a receive never hands over nothing
        std::vector<char> packet(bytes + from, bytes + to);
        bool more = responsefeed(&r, packet.data(), packet.size());
        from = to;
        if (!more)
            break;
    }
    uint32_t length = 0;
    char *body = responsefinish(&r, &length);
    if (body && (length > httpmaxbody || body[length] != 0))
        __builtin_trap();
    std::free(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t n = std::min<size_t>(data[0] & 15, size - 1);
    const uint8_t *cutbytes = data + 1, *response = data + 1 + n;
    size_t length = size - 1 - n;

    read(response, {}, length);
    std::vector<size_t> cuts;
    for (size_t k = 0; k < n; k++)
        cuts.push_back(length * cutbytes[k] / 256);
    std::sort(cuts.begin(), cuts.end());
    read(response, cuts, length);
    return 0;
}
