#pragma once
/// The keeper the connection services install in the store (modelkeeper.cpp): one keeper made of
/// the object model's keepers, each keeping or refusing the relations of its own rules.

#include <memory>
#include "objectdb/classlibrary.h"
#include "objectdb/store.h"
#include "topologyimpl/labelkeeper.h"

namespace topology {

/// The store's one keeper: it watches what each of the model's keepers watches and hands every
/// settlement to each of them in turn, the sheet connectors' first. The labels' keeper asks the
/// label templates which classes each shows.
std::shared_ptr<objectdb::Keeper> MakeModelKeeper(const objectdb::ClassLibrary& library, LabelTemplateClasses labelTemplates);

} // namespace topology
