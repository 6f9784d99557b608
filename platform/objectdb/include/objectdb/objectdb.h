#pragma once
/// The object database's interfaces, as the host's type library declares them.
#include "objectdb/codes.h"
#include "objectdb/lmattribute.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmobject.h"
#include "objectdb/lmobject2.h"
#include "objectdb/lmstore.h"
#include "objectdb/lmstore2.h"
#include "objectdb/lmview.h"
