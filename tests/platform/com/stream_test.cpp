/*
 * Checks that an object made by MakeComObject hands out ISequentialStream when asked by the
 * platform's interface identifier.
 */
#include "com/stream.h"

#include <gtest/gtest.h>

#include "com/objectbase.h"

namespace {

class NullStream : public ComObjectRoot<ISequentialStream> {
public:
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
};

TEST(Stream, AnsweredByThePlatformsIdentity)
{
    // Callers written against the platform ask for the stream by this value.
    EXPECT_EQ(IID_ISequentialStream, MakeGuid("0C733A30-2A1C-11CE-ADE5-00AA0044773D"));
    // Holding the object as IUnknown means that the stream pointer can come only from
    // QueryInterface, whose reference the ComPtr then releases.
    ComPtr<IUnknown> object(MakeComObject<NullStream>());
    ComPtr<ISequentialStream> stream;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream)));
    EXPECT_TRUE(stream);
}

} // namespace
