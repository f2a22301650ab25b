// The string tables: the input is parsed as a ".strings" table.
#include "FuzzEnvironment.h"

#include "Components/StringsFileParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int skipped = 0;
    const auto table = StringsFileParser::parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &skipped);
    (void)table.size();
    return 0;
}
