// Feeds arbitrary bytes to the stream reader and the package readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClientInfo.h"
#include "GeneralObj.h"
#include "PackageStream.h"

namespace {

// Reads a package, then writes it back both ways. A thrown CZarnException holder is the expected
// rejection of bad input and is swallowed; any other exception escapes.
template <typename P>
void ReadPackage(const CByteArray& bytes)
{
    P package;
    try {
        package.FromBytes(bytes);
        // What was read must write again.
        package.ToBytes();
        package.ToByteArray();
    } catch (const CRCPtr<CZarnException>&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CByteArray bytes;
    bytes.vec().assign(data, data + size);

    CPackageStream stream;
    if (stream.Assign(bytes)) {
        const BYTE* value;
        DWORD length, type;
        size_t last = 0;
        // The read position must strictly advance with every element and never pass the stream
        // size; otherwise the run aborts, so a reader that loops without progress or overruns is
        // reported.
        while (stream.ReadElement(value, length, type)) {
            if (stream.GetReadPosition() <= last || stream.GetReadPosition() > stream.GetSize())
                std::abort();
            last = stream.GetReadPosition();
        }
    }
    // The same bytes are also fed to each package reader, whether or not the stream accepted them.
    ReadPackage<CGeneralObj>(bytes);
    ReadPackage<CClientInfo>(bytes);
    ReadPackage<CComPackageArray<CGeneralObj, 7, 0>>(bytes);
    return 0;
}
