#pragma once
/// The data-service framework in one include: errors and error descriptions, the tracer,
/// containers and text buffers, and the value utilities they work with.

#include "containers.h"
#include "errorlocation.h"
#include "lmcetracer.h"
#include "lmcomexception.h"
#include "variantutil.h"
#include "widebuffer.h"
