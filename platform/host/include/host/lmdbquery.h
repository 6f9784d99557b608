#pragma once
/// The host's type library: every interface the host offers a data service.
#include "host/context.h"
#include "host/dataservice.h"
#include "host/response.h"
#include "host/templates.h"
