#pragma once
/// The data-service framework in one include: errors and error descriptions, the tracer,
/// containers and text buffers, the value utilities they work with, the host's trace settings
/// and object argument coercion.

#include "containers.h"
#include "errorlocation.h"
#include "lmcetracer.h"
#include "lmcomexception.h"
#include "variantutil.h"
#include "widebuffer.h"

struct LMObject;
struct LMQContext;
struct LMQObjectStore;

/// Applies the host's trace settings ("TraceLevel::JournalTrace", "TraceLevel::General") once
/// per process: Main's initialise calls it with its context. A context without settings uses
/// up the one call. Answers whether this call applied them.
bool ApplyTraceSettings(LMQContext* context);

/// The object an argument names: empty and null give none; an integer is an id looked up in
/// store (0 gives none); an object pointer is asked for LMObject. Raises "Unable to coerce
/// argument to an LMObject" with the failing call's HRESULT, or E_FAIL for a negative id, an
/// integer without a store or any other type. object is emptied first, also on failure.
void CoerceToObject(ComPtr<LMObject>& object, const VARIANT& argument, LMQObjectStore* store);
