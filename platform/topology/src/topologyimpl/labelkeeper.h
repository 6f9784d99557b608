#pragma once
/// The keeper of the relations of labels (labelkeeper.cpp).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "hostimpl/host.h"
#include "objectdb/store.h"

namespace topology {

/// The classes a label template of that id shows (the objects of these classes and of their
/// subclasses; none for a template without a class view); nullopt when no template of that id is
/// known, whose label then shows whatever it is given.
using LabelTemplateClasses = std::function<std::optional<std::vector<std::u16string>>(std::u16string_view templateId)>;

/// The classes the host's label templates show, from its template store (a host without one
/// knows no template).
LabelTemplateClasses HostLabelTemplateClasses(lmhost::Host& host);

/// Keeps what the rules of `LabelRules` answer: a label attached to what it may label (a label
/// attached or given a definition elsewhere is refused, E_INVALIDARG), and each definition of a
/// label bound to what its labelled drawing presents, whichever path changed that. A label whose
/// template cannot show the new object goes when its drawing changed, and is refused when the
/// label itself was attached or given definitions. The store settles it after every change that
/// concerns it.
std::shared_ptr<objectdb::Keeper> MakeLabelKeeper(LabelTemplateClasses templates);

} // namespace topology
