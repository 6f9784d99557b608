#pragma once
/// ISequentialStream: bytes read or written in order, the platform's simplest stream.

#include "com/unknown.h"

struct ISequentialStream : ComInterface<IUnknown, MakeGuid("0C733A30-2A1C-11CE-ADE5-00AA0044773D")> {
    /// Reads up to cb bytes into pv; *pcbRead (when given) the number read.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    /// Writes cb bytes from pv; *pcbWritten (when given) the number written.
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};
inline constexpr const IID& IID_ISequentialStream = ISequentialStream::iid;
