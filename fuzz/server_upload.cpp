// Fuzz entry for reading uploads: the bytes as a hex query (deciphered and read) and as a plain text.
#include "server/upload.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const DecipherTable *inverse = [] {
        auto table = std::make_unique<CipherTable>();
        makecipher(defaultuploadkey, table.get());
        auto *d = new DecipherTable;
        makedecipher(*table, d);
        return d;
    }();
    std::string bytes(reinterpret_cast<const char *>(data), size);
    ScoreRecord record;
    parseupload(bytes, *inverse, &record);
    parseplaintext(bytes, &record);
    return 0;
}
