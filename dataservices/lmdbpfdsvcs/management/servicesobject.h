#pragma once
/// What the services objects of a diagram and of a diagram set share: the references they hold
/// and how they are made (only by Main, never through a class factory).

#include <new>
#include <utility>
#include "com/objectbase.h"
#include "host/context.h"
#include "lmdbpfdsvcs.h"

class Main;

/// The references a services object holds for its life.
struct ServicesTarget {
    ComPtr<LMQContext> context;         ///< the context the host made the object with
    ComPtr<IDispatch> item;             ///< the object worked on, as the host passed it; may be null
    ComPtr<ILMDBPFDSvcsMain> ownerRef;  ///< keeps Main alive as long as the object
    Main* owner = nullptr;              ///< the same Main, for its workers
};

/// A new services object of class T (constructed from the target) in *out, as IDispatch;
/// E_OUTOFMEMORY when it cannot be made, E_POINTER without an out or an owner.
template <class T>
HRESULT CreateServicesObject(ServicesTarget target, IDispatch** out)
{
    if (!out || !target.owner) return E_POINTER;
    ComPtr<CComObject<T>> made(new (std::nothrow) CComObject<T>(std::move(target)));
    if (!made) return E_OUTOFMEMORY;
    return made->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(out));
}
